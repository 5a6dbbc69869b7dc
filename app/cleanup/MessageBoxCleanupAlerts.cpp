#include "app/cleanup/MessageBoxCleanupAlerts.h"

#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The window manager would otherwise show the binary's name.
const QString kWindowTitle = QStringLiteral("Zorblin");

} // namespace

int MessageBoxCleanupAlerts::runAlert(
    Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons)
{
    QMessageBox box;
    box.setWindowTitle(kWindowTitle);
    box.setIcon(style == Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(messageText);
    box.setInformativeText(informativeText);
    QList<QAbstractButton *> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The first button accepts and a second one rejects, so Escape and closing the window
        // answer like the second button, as on the desktops where alerts come from.
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
            : i == 1                                ? QMessageBox::RejectRole
                                                    : QMessageBox::ActionRole;
        added.append(box.addButton(buttons[i], role));
    }
    if (added.isEmpty()) {
        added.append(box.addButton(QMessageBox::Ok));
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    // The program has no window of its own in front; the alert takes the focus. Modal before
    // it is shown, since a window already shown would not become modal in exec().
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    return index < 0 ? kNoButtonResponse : kFirstButtonResponse + static_cast<int>(index);
}
