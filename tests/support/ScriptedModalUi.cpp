/*
 * Every message box and notice is logged in boxes. MessageBox calls whileOpen with the box, then
 * answers Ok for an Ok-only box. Otherwise it gives the next queued answer, or Yes when the queue
 * is empty. File dialogs log their filter and return the next queued name, or an empty string.
 * Notice skips any text it has already shown.
 */
#include "support/ScriptedModalUi.h"

ModalUi::Answer ScriptedModalUi::MessageBox(const QString &text, const QString &caption, Icon icon,
                                            Buttons buttons) {
  const Box box{text, caption, icon, buttons};
  boxes << box;
  if (whileOpen)
    whileOpen(box);
  if (buttons == Buttons::Ok)
    return Answer::Ok;
  return answers.isEmpty() ? Answer::Yes : answers.dequeue();
}

QString ScriptedModalUi::OpenFileDialog(const QString &filter) {
  openFilters << filter;
  return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedModalUi::SaveFileDialog(const QString &filter, const QString &defaultExt) {
  saveFilters << filter;
  saveDefaultExts << defaultExt;
  return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedModalUi::Texts() const {
  QStringList texts;
  for (const Box &b : boxes)
    texts << b.text;
  return texts;
}

void ScriptedModalUi::Notice(const QString &text, const QString &caption, Icon icon) {
  if (openNotices.contains(text))
    return;
  openNotices << text;
  boxes << Box{text, caption, icon, Buttons::Ok};
}
