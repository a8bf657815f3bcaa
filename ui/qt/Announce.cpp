/*
 * Gives labels marked by MarkAsAnnounced an accessible interface with the alert role, through a
 * factory that Qt's accessibility calls for objects. The mark is a dynamic property that the
 * factory reads, so it must be set before Qt first asks for the label's interface. Announce raises
 * the alert event for a label.
 */
#include "ui/qt/Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace {
constexpr const char* kAnnouncedProperty = "kestrixAnnounced";

// A plain label's interface says "label"; this one says "alert" and keeps the label's text as
// its name, as a label's does.
class CAlertLabelAccessible : public QAccessibleWidget {
public:
    explicit CAlertLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        // The label's text is used as the name only when no accessible name was set explicitly.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AnnouncedLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    // Returning nullptr for any other object leaves it to Qt's other factories and its default
    // interface.
    if (label != nullptr && label->property(kAnnouncedProperty).toBool()) {
        return new CAlertLabelAccessible(label);
    }
    return nullptr;
}
}  // namespace

void MarkAsAnnounced(QLabel& label) {
    // The static local installs the factory once, however many labels are marked.
    static const bool installed = [] {
        QAccessible::installFactory(AnnouncedLabelFactory);
        return true;
    }();
    (void)installed;
    label.setProperty(kAnnouncedProperty, true);
}

void Announce(QLabel& label) {
    // A hidden or empty label sends no event.
    if (label.isVisible() && !label.text().isEmpty()) {
        QAccessibleEvent event(&label, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}
