// The window as a desktop user meets it: the smallest size it takes, with nothing overlapping or
// cut off; a body field that scrolls; Enter in the recipient field; a port field of digits; the
// window font everywhere; and a name for every control that assistive tools can read.
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>

namespace {

using TWindowFitTest = TWindowTest;

// The controls a user sees on the current tab, with the labels below the tabs.
QList<QWidget*> VisibleControls(Tf_main& W)
{
    QList<QWidget*> controls;
    for (QWidget* control : W.findChildren<QWidget*>()) {
        const bool isControl =
            qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractItemView*>(control) ||
            qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QProgressBar*>(control) ||
            qobject_cast<QComboBox*>(control);
        // isVisibleTo(&W) leaves out controls on tabs other than the current one, which
        // findChildren also returns. Names starting with "qt_" belong to parts that Qt makes
        // inside its own widgets, such as a scroll area's viewport, and are not controls of this
        // window.
        if (isControl && control->isVisibleTo(&W) && !control->objectName().isEmpty() &&
            !control->objectName().startsWith(QLatin1String("qt_")))
            controls << control;
    }
    return controls;
}

QRect InWindow(Tf_main& W, QWidget* AControl)
{
    // Controls have different parents, so their own positions cannot be compared; mapping each to
    // the window gives all of them one origin.
    return QRect(AControl->mapTo(&W, QPoint(0, 0)), AControl->size());
}

void PressKey(QWidget* AControl, int AKey, const QString& AText = QString())
{
    // sendEvent() delivers the event at once and straight to the control, so the window need not
    // be shown or the control focused. It does not take ownership, which is why the events can
    // live on the stack.
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(AControl, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(AControl, &release);
}

TEST_F(TWindowFitTest, AtTheSmallestSizeNothingOverlapsOrIsCutOff)
{
    Tf_main& W = Restart();
    W.show();
    W.resize(1, 1); // the window keeps its minimum size
    // The resize and the new layout take effect through events, so these must run before sizes are
    // read.
    QApplication::processEvents();
    EXPECT_LT(W.width(), 635) << "the window can be made smaller than its design size";
    EXPECT_LT(W.height(), 355);
    for (int tab = 0; tab < W.PageControl1->count(); ++tab) {
        W.PageControl1->setCurrentIndex(tab);
        // A page is laid out when it becomes current; its controls have their final places after
        // these events.
        QApplication::processEvents();
        const QList<QWidget*> controls = VisibleControls(W);
        for (QWidget* control : controls) {
            const QRect rect = InWindow(W, control);
            EXPECT_TRUE(W.rect().contains(rect))
                << control->objectName().toStdString() << " is cut off on tab " << tab;
            // A control squeezed to zero width can still count as lying inside the window, so the
            // width is checked on its own.
            EXPECT_GT(rect.width(), 0) << control->objectName().toStdString();
            for (QWidget* other : controls) {
                // A control nested in another covers it by design, so such pairs are skipped. The
                // loops take every other pair from both sides, and one overlap is therefore
                // reported twice.
                if (other == control || control->isAncestorOf(other) ||
                    other->isAncestorOf(control))
                    continue;
                EXPECT_FALSE(rect.intersects(InWindow(W, other)))
                    << control->objectName().toStdString() << " overlaps "
                    << other->objectName().toStdString() << " on tab " << tab;
            }
        }
    }
}

TEST_F(TWindowFitTest, ALongBodyScrolls)
{
    Tf_main& W = Restart();
    W.show();
    QStringList lines;
    for (int i = 1; i <= 18; ++i)
        lines << QStringLiteral("line %1").arg(i);
    W.Memo1->setPlainText(lines.join(u'\n'));
    QApplication::processEvents();
    // isVisible() needs the window itself to be shown, hence W.show() above. A maximum above 0
    // means that the 18 lines do not all fit in the field at once.
    EXPECT_TRUE(W.Memo1->verticalScrollBar()->isVisible());
    EXPECT_GT(W.Memo1->verticalScrollBar()->maximum(), 0);
}

TEST_F(TWindowFitTest, EnterInTheRecipientFieldAddsTheEntry)
{
    Tf_main& W = Restart();
    W.Edit3->setText(QStringLiteral("new@example.org"));
    // Return alone must add the entry, with no button pressed; the count in Label11 has to follow
    // the list.
    PressKey(W.Edit3, Qt::Key_Return);
    EXPECT_EQ(W.RecipientList().Entries(), QStringList{"new@example.org"});
    EXPECT_EQ(W.Label11->text(), "1");
}

TEST_F(TWindowFitTest, ThePortFieldTakesDigitsOnly)
{
    Tf_main& W = Restart();
    // Cleared first, since text already in the field would become part of the result.
    W.Edit5->clear();
    // Key code 0 makes the field go by the event's text. Of the seven keys, "a", the space and "-"
    // are refused, and 2, 5, 2, 5 remain.
    for (const char* key : {"2", "a", "5", " ", "-", "2", "5"})
        PressKey(W.Edit5, 0, QString::fromLatin1(key));
    EXPECT_EQ(W.Edit5->text(), "2525");
}

TEST_F(TWindowFitTest, MenusUseTheWindowFont)
{
    Tf_main& W = Restart();
    // A menu is a window of its own, and Qt does not by default hand a parent's font down to child
    // windows, so this does not follow from setting the font of the main window.
    for (QMenu* menu : W.findChildren<QMenu*>())
        EXPECT_EQ(menu->font().pixelSize(), W.font().pixelSize())
            << menu->objectName().toStdString();
}

// What a screen reader reads for each field, list, button and the progress bar: never empty,
// and no two alike on one tab.
TEST_F(TWindowFitTest, EveryControlHasAnAccessibleNameUniqueOnItsTab)
{
    Tf_main& W = Restart();
    for (QWidget* page : {W.TabSheet1, W.TabSheet2, W.TabSheet3, W.TabSheet4}) {
        QStringList names;
        for (QWidget* control : page->findChildren<QWidget*>()) {
            const bool named =
                qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control) ||
                qobject_cast<QAbstractItemView*>(control) ||
                qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QProgressBar*>(control) ||
                qobject_cast<QComboBox*>(control);
            if (!named || control->objectName().isEmpty() ||
                control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr);
            const QString name = accessible->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            EXPECT_FALSE(names.contains(name)) << name.toStdString() << " twice";
            names << name;
        }
    }
    EXPECT_EQ(W.Label9->buddy(), W.Edit3) << "labels are tied to their fields";
    EXPECT_EQ(W.Edit4->accessibleName(), "Host");
    EXPECT_EQ(W.LabelClientSecret->buddy(), W.EditClientSecret);
    EXPECT_EQ(W.ComboAuthentication->accessibleName(), "Authentication");
}

} // namespace
