#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>

// A bare Qt window with the pet window's outward form: frameless, translucent, above other
// windows, the size of the pet window, drawing one of two small images four times a second.
// It is the least any program on this stack pays for an animated pet, the benchmark's floor.
class FloorWindow : public QWidget
{
public:
    FloorWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QImage, 2> m_frames;
    std::size_t m_frameIndex = 0;
    QTimer m_timer;
};
