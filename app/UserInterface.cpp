#include "UserInterface.h"

#include <cstdio>

namespace {

class SilentUserInterface final : public UserInterface
{
public:
    int MessageBox(BoxKind kind, const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        switch (kind) {
        case BoxKind::YesNo:
            return IDNO;
        case BoxKind::YesNoCancel:
            return IDCANCEL;
        default:
            return IDOK;
        }
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> OpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }
    void Beep() override {}
};

SilentUserInterface silent;
UserInterface* current = &silent;

} // namespace

UserInterface& CurrentUserInterface()
{
    return *current;
}

void SetUserInterface(UserInterface* userInterface)
{
    current = userInterface ? userInterface : &silent;
}
