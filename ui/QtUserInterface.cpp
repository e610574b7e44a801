/*
 * Shows modal Qt boxes and dialogs and turns their outcome into plain values for the caller.
 * Message boxes end as IDOK, IDYES, IDNO or IDCANCEL; the dialogs that ask for a value return an
 * optional, empty when the user backs out. Each dialog is a local object run with exec(), so the
 * call blocks until it closes and nothing is kept between calls. Open and save share one helper
 * and differ only in the accept mode.
 */
#include "QtUserInterface.h"

#include "PortDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

std::optional<QString> runFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.directory);
    dialog.setAcceptMode(mode);
    // Each filter shows as its own text; "*.*" means every file, as the technician knows it,
    // also the names without a dot.
    QStringList filters;
    // Qt takes the pattern from inside the brackets: "*.log" becomes "*.log (*.log)", and "*.*"
    // becomes "*.* (*)".
    for (const QString& filter : request.filters)
        filters << filter + QStringLiteral(" (") +
                       (filter == QLatin1String("*.*") ? QStringLiteral("*") : filter) + QLatin1Char(')');
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // ".cal" and "cal" both end up as "cal"; an empty suffix stays empty, and then no ending is
    // added to a typed name.
    dialog.setDefaultSuffix(request.defaultSuffix.startsWith(QLatin1Char('.')) ? request.defaultSuffix.mid(1)
                                                                               : request.defaultSuffix);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The Qt option is a negative one, hence the inverted flag.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

int QtUserInterface::messageBox(BoxKind kind, const QString& caption, const QString& text)
{
    // Empty advice leaves the informative text blank, so both calls share one mapping from buttons
    // to results.
    return messageBoxWithAdvice(kind, caption, text, QString());
}

int QtUserInterface::messageBoxWithAdvice(BoxKind kind, const QString& caption, const QString& text,
                                          const QString& advice)
{
    QMessageBox box(QApplication::activeWindow());
    box.setInformativeText(advice);
    box.setWindowTitle(caption);
    // "\r" starts a new line in the box.
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (kind) {
    case BoxKind::Info:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Return answers Yes. With no escape button set, Qt falls back on the single button in the
        // No role, so Escape answers No.
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case BoxKind::YesNoCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and the window's close button both count as Cancel here.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        // OK has no case of its own and arrives here as IDOK. For YesNoCancel the fallback is
        // IDCANCEL, so an unexpected result is not taken as an answer.
        return kind == BoxKind::YesNoCancel ? IDCANCEL : IDOK;
    }
}

std::optional<QString> QtUserInterface::inputBox(const QString& caption, const QString& prompt,
                                                 const QString& value)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Accepting an empty line returns an empty string, which callers can tell apart from the
    // nullopt of a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtUserInterface::openFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtUserInterface::saveFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<QString> QtUserInterface::choosePort(const QList<SerialPortEntry>& ports,
                                                   const QString& current)
{
    PortDialog dialog(ports, current, QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    // Unlike in inputBox(), an accepted but empty path counts as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenPort().isEmpty())
        return std::nullopt;
    return dialog.chosenPort();
}

void QtUserInterface::beep()
{
    QApplication::beep();
}
