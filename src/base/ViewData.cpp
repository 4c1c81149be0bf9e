/*
 * written() fires on every change; only one changed() is queued at a time, and the next change
 * after it runs queues another.
 */
#include "base/ViewData.h"

#include <QMetaObject>

void ViewData::MarkChanged() {
  Q_EMIT written();
  if (pending_)
    return;
  pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pending_ = false;
        Q_EMIT changed();
      },
      Qt::QueuedConnection);
}
