/*
 * Keeps the one pointer through which boxes are shown. Until another interface is set, questions
 * go to stderr and get the refusing answer, so nothing waits for a user.
 */
#include "UserInterface.h"

#include <cstdio>

namespace {

class SilentUserInterface final : public UserInterface
{
public:
    int messageBox(BoxKind kind, const QString& caption, const QString& text) override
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
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FileDialogRequest&) override { return std::nullopt; }
    void beep() override {}
};

SilentUserInterface silent;
UserInterface* current = &silent;

} // namespace

UserInterface& currentUserInterface()
{
    return *current;
}

// Null brings the silent interface back. Only the pointer is kept, so an object must be replaced
// here before it is destroyed.
void setUserInterface(UserInterface* userInterface)
{
    current = userInterface ? userInterface : &silent;
}
