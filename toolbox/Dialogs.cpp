// Alerts on QMessageBox; save and open dialogs on QFileDialog.
#include "toolbox/Dialogs.h"

#include "toolbox/Windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace toolbox {

namespace {
// One slot per hook type; each hook is its own std::function type.
template <class HookType>
HookType& Slot()
{
    // The static is made on the first call, so a hook can be installed at any point of start-up. A
    // using alias is not a type of its own: two hooks declared with the same signature would share
    // this one object, and installing one would overwrite the other.
    static HookType sHook;
    return sHook;
}

AlertHook& Hook()
{
    return Slot<AlertHook>();
}

// Both dialogs read this through DefaultDialogFolder, but only saving writes it; opening a file
// elsewhere leaves it alone. It is empty until then.
std::string& LastDialogFolder()
{
    static std::string sFolder;
    return sFolder;
}

bool IsFolder(const std::string& path)
{
    // The error_code overload makes a failed lookup, such as a missing path, come back as false
    // instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Nobody could answer a modal dialog: no application, or a headless run.
bool CannotAsk()
{
    return !QApplication::instance() || IsHeadless();
}

// Shows the folders and the items the caller's filter lets through.
class FilterProxy : public QSortFilterProxyModel {
public:
    explicit FilterProxy(std::function<bool(const std::string&, bool)> filter) : fFilter(std::move(filter)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Without a file system model as source the cast gives null, and every row is shown.
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model || !fFilter)
            return true;
        // The row and parent are the source model's, not the proxy's, so the index must be asked
        // of the source model.
        const QModelIndex index = model->index(row, 0, parent);
        // Folders are put to the filter too, marked by its second argument. One that it refuses
        // disappears with everything beneath it, so a filter on file types should still accept
        // folders.
        return fFilter(model->filePath(index).toStdString(), model->isDir(index));
    }

private:
    std::function<bool(const std::string&, bool)> fFilter;
};
}  // namespace

namespace {
// Alerts carry file names and what servers answered: never rich text.
void ShowAsPlainText(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    // The informative text sits in a label of its own, which the box's setTextFormat does not
    // reach. That label exists only once the text is set, so call this after setInformativeText.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}
}  // namespace

void SetAlertHook(AlertHook hook)
{
    Hook() = std::move(hook);
}

void StopAlert(const std::string& message, const std::string& explanation)
{
    // Written before anything is decided, so the message is on stderr whether a hook, a box or
    // nobody takes the alert.
    std::fprintf(stderr, "Vantrel: %s %s\n", message.c_str(), explanation.c_str());
    if (Hook()) {
        Hook()(message, explanation);
        return;
    }
    // On the offscreen platform exec() would wait for a click that cannot come.
    if (!QApplication::instance() || QApplication::platformName() == "offscreen")
        return;
    QMessageBox box(QMessageBox::Critical, "Vantrel", QString::fromStdString(message), QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(explanation));
    ShowAsPlainText(box);
    box.exec();
}

namespace {
std::function<void()> sBeepHook;
int sBeepCount = 0;
}  // namespace

void SetBeepHook(std::function<void()> hook)
{
    sBeepHook = std::move(hook);
}

int GetSysBeepCount()
{
    return sBeepCount;
}

void SysBeep()
{
    // Counted before the hook runs, so a hook that reads GetSysBeepCount finds its own beep
    // included.
    ++sBeepCount;
    if (sBeepHook) {
        sBeepHook();
        return;
    }
    if (QApplication::instance())
        QApplication::beep();
}

// ---- Folders ------------------------------------------------------------------

std::string DefaultDialogFolder()
{
    // Checked again at each call, as the folder may have gone since the save. It is not forgotten
    // then: if it comes back, it is used again.
    if (IsFolder(LastDialogFolder()))
        return LastDialogFolder();
    // Qt answers ~/Documents also when the user's folders say otherwise or
    // it does not exist; only a folder that is there counts.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A std::string cannot be built from the null that getenv gives for an unset variable; the
    // empty string fails IsFolder instead.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (IsFolder(documents.toStdString()))
        return documents.toStdString();
    // The result is never empty: with no documents folder and HOME unset, dialogs open at "/".
    return IsFolder(home) ? home : std::string("/");
}

void RememberDialogFolder(const std::string& folder)
{
    // Stored unchecked, since DefaultDialogFolder tests it on reading; an empty string fails that
    // test, which is how it forgets.
    LastDialogFolder() = folder;
}

// ---- Save dialog --------------------------------------------------------------

void SetSaveDialogHook(SaveDialogHook hook)
{
    Slot<SaveDialogHook>() = std::move(hook);
}

SaveDialogReply RunSaveDialog(const SaveDialogOptions& given)
{
    SaveDialogOptions options = given;
    if (options.folder.empty())
        options.folder = DefaultDialogFolder();
    // The hook comes after the folder is filled in, so it sees the folder the real dialog would
    // open in.
    if (Slot<SaveDialogHook>()) {
        SaveDialogReply reply = Slot<SaveDialogHook>()(options);
        if (!reply.cancelled && IsFolder(reply.folder))
            RememberDialogFolder(reply.folder);
        return reply;
    }
    // A default reply has cancelled set to true, so {} means cancelled here and below.
    if (CannotAsk())
        return {};
    QFileDialog dialog(nullptr, "Save");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Our own dialog, so that the cancel label and the replace question are ours.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QString::fromStdString(options.folder));
    if (!options.filter.empty())
        dialog.setNameFilter(QString::fromStdString(options.filter));
    dialog.selectFile(QString::fromStdString(options.defaultName));
    if (!options.cancelLabel.empty())
        dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(options.cancelLabel));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Splits the choice in two: "/home/u/Charts/May.folio" gives the folder "/home/u/Charts" and
    // the name "May.folio".
    const QFileInfo chosen(dialog.selectedFiles().first());
    RememberDialogFolder(chosen.absolutePath().toStdString());
    SaveDialogReply reply;
    reply.cancelled = false;
    reply.folder = chosen.absolutePath().toStdString();
    reply.name = chosen.fileName().toStdString();
    reply.replacing = chosen.exists();  // the dialog asked before it let this through
    return reply;
}

// ---- Open dialog --------------------------------------------------------------

void SetOpenDialogHook(OpenDialogHook hook)
{
    Slot<OpenDialogHook>() = std::move(hook);
}

OSStatus RunOpenDialog(const OpenDialogOptions& given, std::vector<std::string>* paths)
{
    if (!paths)
        return paramErr;
    // Cleared before any other exit, so a cancelled call never leaves paths from an earlier one.
    paths->clear();
    OpenDialogOptions options = given;
    if (options.folder.empty())
        options.folder = DefaultDialogFolder();
    if (Slot<OpenDialogHook>()) {
        *paths = Slot<OpenDialogHook>()(options);
        return paths->empty() ? userCanceledErr : noErr;
    }
    if (CannotAsk())
        return userCanceledErr;
    QFileDialog dialog(nullptr, "Open");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // The proxy model below works only in Qt's own dialog; a native one would ignore the filter.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QString::fromStdString(options.folder));
    if (options.filter)
        dialog.setProxyModel(new FilterProxy(options.filter));  // the dialog owns it
    if (dialog.exec() != QDialog::Accepted)
        return userCanceledErr;
    for (const QString& file : dialog.selectedFiles())
        paths->push_back(QFileInfo(file).absoluteFilePath().toStdString());

    return paths->empty() ? userCanceledErr : noErr;
}

// ---- Save changes? ------------------------------------------------------------

void SetAskSaveChangesHook(AskSaveChangesHook hook)
{
    Slot<AskSaveChangesHook>() = std::move(hook);
}

void SetCautionAlertHook(CautionAlertHook hook)
{
    Slot<CautionAlertHook>() = std::move(hook);
}

bool CautionAlert(const std::string& message, const std::string& explanation, const std::string& actionTitle)
{
    if (Slot<CautionAlertHook>())
        return Slot<CautionAlertHook>()(message, explanation, actionTitle);
    // False means the action was not agreed to, so a run without a user never goes ahead with it.
    if (CannotAsk())
        return false;
    QMessageBox box(QMessageBox::Warning, "Vantrel", QString::fromStdString(message));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(explanation));
    QPushButton* action = box.addButton(QString::fromStdString(actionTitle), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    // Closing the window counts as the escape button, so it too returns false.
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action;
}

SaveChangesAction AskSaveChanges(const std::string& documentName, bool quitting)
{
    if (Slot<AskSaveChangesHook>())
        return Slot<AskSaveChangesHook>()(documentName, quitting);
    // Cancel neither saves nor discards, the one answer that loses nothing when nobody can be
    // asked.
    if (CannotAsk())
        return SaveChangesAction::Cancel;
    const QString name = QString::fromStdString(documentName);
    const QString question = quitting
        ? QString("Do you want to save the changes you made in the document \u201C%1\u201D before quitting?").arg(name)
        : QString("Do you want to save the changes you made in the document \u201C%1\u201D?").arg(name);
    QMessageBox box(QMessageBox::Warning, "Vantrel", question);
    box.setInformativeText("Your changes will be lost if you don\u2019t save them.");
    ShowAsPlainText(box);
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* discard = box.addButton("&Don\u2019t Save", QMessageBox::DestructiveRole);  // Alt+D
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChangesAction::Save;
    if (box.clickedButton() == discard)
        return SaveChangesAction::DontSave;
    // Reached by the Cancel button, and by Escape or closing the window, for which Qt picks the
    // Cancel button.
    return SaveChangesAction::Cancel;
}

}  // namespace toolbox
