#pragma once

#include <QByteArray>
#include <QtGlobal>

// A whole PNG, every chunk in place and its checksums right, whose header announces `width` x
// `height` pixels over a little image data: at tens of thousands a side, more than any decode may
// allocate. The end-to-end tests build it too, so it needs nothing but Qt Core.
[[nodiscard]] QByteArray hugePng(quint32 width, quint32 height);
