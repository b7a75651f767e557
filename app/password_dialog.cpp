/*
 * Runs a modal one-line prompt and hands back its text, or nothing unless the dialog was accepted.
 */
#include "app/password_dialog.h"

#include <QInputDialog>
#include <QLineEdit>

std::optional<QString> AskPasswordInDialog(QWidget* parent, const QString& user) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Pelmor"));
  dialog.setLabelText(QStringLiteral("Password for %1 on the server:").arg(user));
  dialog.setTextEchoMode(QLineEdit::Password);
  // No completion or input method may keep what is typed.
  dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  // Escape or closing the window counts as cancelling; an accepted empty entry still returns an
  // empty password.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}
