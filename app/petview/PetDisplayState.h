#pragma once

#include <QObject>

#include <optional>

// What the pet view draws differently while the rest-blocking overlay enlarges the window, and
// the runtime's call to show an open reminder's bubble again.
class PetDisplayState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The pet's display scale while the overlay is shown; absent otherwise.
    [[nodiscard]] std::optional<double> petScaleOverride() const { return m_petScaleOverride; }
    void setPetScaleOverride(std::optional<double> scale);

    [[nodiscard]] double effectivePetScale(double defaultScale) const
    {
        return m_petScaleOverride.value_or(defaultScale);
    }

    // The open reminder's bubble comes back for the bubble duration.
    void recallBubble() { emit bubbleRecalled(); }

signals:
    void petScaleOverrideChanged();
    void bubbleRecalled();

private:
    std::optional<double> m_petScaleOverride;
};
