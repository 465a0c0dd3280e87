#include "app/u_main_design.h"

#include "app/KeyboardPopups.h"
#include "mailing/oauth/OAuthSettings.h"
#include "platform/ui/CvAnchors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Design sizes: the window's client area, a tab page, and the two areas of the eMail tab.
constexpr QSize ClientSize(635, 355);
// Rectangles on the pages are written against this size: their right margin is 8 pixels, so the
// rightmost controls end at x = 603.
constexpr QSize PageSize(611, 255);
// Both panels and the splitter handle must add up to the page height: 191 + 3 + 61 = 255.
// Panel2Size derives its 191 from the other values, so changing this height moves the upper
// panel's anchor reference too.
constexpr int Panel1Height = 61;
constexpr int SplitterWidth = 3;
constexpr QSize Panel2Size(611, 255 - Panel1Height - SplitterWidth);
constexpr QSize Panel1Size(611, Panel1Height);

// Sizes are in pixels, not points, so the text keeps its proportion to the pixel rectangles below.
constexpr int FontPixels = 11;      // a 13-pixel character cell
constexpr int TitleFontPixels = 48; // a 56-pixel character cell

// ARect is in AParent's coordinates at design size, so VLayout has to be the layout created for
// that same parent. The parent owns the control; the returned pointer is only for access. Without
// AAnchors the control stays at its left and top distances.
template <typename T>
T* Make(TCvAnchorLayout& VLayout, QWidget* AParent, const char* AName, QRect ARect,
        TCvAnchors AAnchors = CvAnchorsLeftTop)
{
    auto* Control = new T(AParent);
    Control->setObjectName(QString::fromLatin1(AName));
    VLayout.Place(Control, ARect, AAnchors);
    return Control;
}

QLabel* MakeLabel(TCvAnchorLayout& VLayout, QWidget* AParent, const char* AName,
                  const QString& ACaption, QPoint APos, TCvAnchors AAnchors = CvAnchorsLeftTop)
{
    auto* Label = new QLabel(ACaption, AParent);
    Label->setObjectName(QString::fromLatin1(AName));
    Label->setTextFormat(Qt::PlainText);
    // Labels size themselves to their caption.
    VLayout.Place(Label, QRect(APos, QSize(Label->sizeHint().width(), 13)), AAnchors);
    return Label;
}

// The caption does not influence the size: ARect must be wide enough for each text the button will
// ever show.
QPushButton* MakeButton(TCvAnchorLayout& VLayout, QWidget* AParent, const char* AName,
                        const QString& ACaption, QRect ARect, TCvAnchors AAnchors)
{
    auto* Button = Make<QPushButton>(VLayout, AParent, AName, ARect, AAnchors);
    Button->setText(ACaption);
    return Button;
}

// Works for both list classes in use. A QListWidget keeps its own items, while a QListView shows
// nothing until a model is set on it, which does not happen in this class.
template <typename TList>
TList* MakeList(TCvAnchorLayout& VLayout, QWidget* AParent, const char* AName, QRect ARect,
                QAbstractItemView::SelectionMode AMode)
{
    auto* List = Make<TList>(VLayout, AParent, AName, ARect, CvAnchorsAll);
    List->setSelectionMode(AMode);
    // Lists hold tens of thousands of entries: uniform rows keep filling and scrolling quick.
    List->setUniformItemSizes(true);
    return List;
}

// A list with columns (the recipients' fields): flat rows as a list shows them, a header only
// while there are columns (TEntryListView).
QTreeView* MakeTable(TCvAnchorLayout& VLayout, QWidget* AParent, const char* AName, QRect ARect)
{
    auto* Table = Make<QTreeView>(VLayout, AParent, AName, ARect, CvAnchorsAll);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setRootIsDecorated(false);
    Table->setItemsExpandable(false);
    Table->setIndentation(0);
    // Lists hold tens of thousands of entries: uniform rows keep filling and scrolling quick.
    Table->setUniformRowHeights(true);
    Table->setHeaderHidden(true);
    return Table;
}

// The menu owns the action. Nothing is connected to it here, so choosing an item merely closes the
// menu until a handler is attached to the returned pointer.
QAction* AddItem(QMenu* AMenu, const char* AName, const QString& ACaption)
{
    QAction* Item = AMenu->addAction(ACaption);
    Item->setObjectName(QString::fromLatin1(AName));
    return Item;
}

void PopUpOn(QWidget* AControl, QMenu* AMenu, QWidget* ACoordinates)
{
    // Without this policy Qt would not emit the signal connected below, and the control's own
    // context menu handling would run.
    AControl->setContextMenuPolicy(Qt::CustomContextMenu);
    // AMenu is the connection's context object, so the connection ends with the menu and the
    // lambda cannot run on a deleted one. popup() returns at once and does not wait for a choice.
    QObject::connect(AControl, &QWidget::customContextMenuRequested, AMenu,
                     [AMenu, ACoordinates](const QPoint& APos) {
                         AMenu->popup(ACoordinates->mapToGlobal(APos));
                     });
}

// A field's label names it for assistive tools, and is tied to it: the caption without "&" and
// the closing ":".
void Label(QLabel* ALabel, QWidget* AField)
{
    // With a buddy set, an "&" in a caption marks a shortcut key that moves the focus to the
    // field.
    ALabel->setBuddy(AField);
    // Works on a copy, so the visible caption keeps its colon: "Port:" is shown while the field is
    // announced as "Port". The name is taken once and does not follow later caption changes.
    QString Name = ALabel->text().remove(QLatin1Char('&'));
    if (Name.endsWith(QLatin1Char(':')))
        Name.chop(1);
    AField->setAccessibleName(Name);
}

// The page is created without a parent; addTab gives it to the tab widget, which also puts it
// inside the window. Controls added afterwards therefore inherit the window font.
QWidget* MakePage(QTabWidget* ATabs, const char* AName, const QString& ACaption)
{
    auto* Page = new QWidget;
    Page->setObjectName(QString::fromLatin1(AName));
    Page->resize(PageSize);
    ATabs->addTab(Page, ACaption);
    return Page;
}

} // namespace

// DelayMenu is built in the initialiser list, so its menu is ready when CreateMenus attaches it to
// Button1. The control pointers have no initial value and are valid only after the Create method
// that assigns them.
Tf_mainDesign::Tf_mainDesign(QMainWindow* AForm) : DelayMenu(AForm)
{
    AForm->setWindowTitle(QStringLiteral("Corvelle"));
    // Set before any control is made: MakeLabel and the link in CreateBottom measure their text in
    // this font, and would get wrong widths if it changed afterwards.
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(FontPixels);
    AForm->setFont(Font);
    auto* Client = new QWidget(AForm);
    Client->setObjectName(QStringLiteral("ClientArea"));
    AForm->setCentralWidget(Client);
    AForm->resize(ClientSize);
    Client->resize(ClientSize);

    // CreateBottom comes first because it makes the four pages the next methods fill. CreateMenus
    // and SetFocusOrder come last because they use controls from several tabs.
    CreateBottom(AForm, Client);
    CreateEMailTab();
    CreateRecipientsTab();
    CreateSendTab();
    CreateSettingsTab();
    CreateMenus(AForm);
    SetFocusOrder();
    PageControl1->setCurrentWidget(TabSheet1);
    // Pop-up menus are windows of their own, which the toolkit gives its menu font otherwise.
    for (QMenu* Menu : AForm->findChildren<QMenu*>())
        Menu->setFont(Font);
    // Nothing overlaps or is cut off at the smallest size the window can take; the tabs' own
    // smallest sizes are known by now.
    Client->setMinimumSize(FClientLayout->MinimumSize());
}

void Tf_mainDesign::CreateBottom(QMainWindow* AForm, QWidget* AClient)
{
    auto* Layout = new TCvAnchorLayout(AClient, ClientSize);
    FClientLayout = Layout;
    PageControl1 =
        Make<QTabWidget>(*Layout, AClient, "PageControl1", QRect(8, 8, 619, 283), CvAnchorsAll);
    TabSheet1 = MakePage(PageControl1, "TabSheet1", QStringLiteral("eMail"));
    TabSheet2 = MakePage(PageControl1, "TabSheet2", QStringLiteral("Recipients"));
    TabSheet3 = MakePage(PageControl1, "TabSheet3", QStringLiteral("Send"));
    TabSheet4 = MakePage(PageControl1, "TabSheet4", QStringLiteral("Settings"));

    const TCvAnchors LeftBottom = TCvAnchor::Left | TCvAnchor::Bottom;
    const TCvAnchors RightBottom = TCvAnchor::Right | TCvAnchor::Bottom;
    Label8 = Make<QLabel>(*Layout, AClient, "Label8", QRect(8, 291, 272, 56), LeftBottom);
    Label8->setText(QStringLiteral("Corvelle"));
    Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont TitleFont = AForm->font();
    TitleFont.setPixelSize(TitleFontPixels);
    Label8->setFont(TitleFont);

    // Both labels end at the window's right margin, like right-justified labels sizing
    // themselves to their text.
    Label16 = Make<QLabel>(*Layout, AClient, "Label16", QRect(447, 315, 180, 13), RightBottom);
    Label16->setText(QStringLiteral("Label16"));
    Label16->setTextFormat(Qt::PlainText);
    Label16->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString LinkText = QStringLiteral("visit homepage");
    const int LinkWidth = QFontMetrics(AForm->font()).horizontalAdvance(LinkText) + 2;
    Label17 = Make<QLabel>(*Layout, AClient, "Label17", QRect(627 - LinkWidth, 331, LinkWidth, 13),
                           RightBottom);
    Label17->setText(LinkText);
    Label17->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label17->setCursor(Qt::PointingHandCursor);
    // Drawn in the palette's link colour: readable on a dark palette too, and following a
    // palette that changes while the program runs.
    Label17->setForegroundRole(QPalette::Link);
}

void Tf_mainDesign::CreateEMailTab()
{
    auto* PageLayout = new QVBoxLayout(TabSheet1);
    PageLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, TabSheet1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(SplitterWidth);
    Splitter1->setChildrenCollapsible(false);
    PageLayout->addWidget(Splitter1);

    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->resize(Panel2Size);
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->resize(Panel1Size);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({Panel2Size.height(), Panel1Height});

    auto* Upper = new TCvAnchorLayout(Panel2, Panel2Size);
    Label1 = MakeLabel(*Upper, Panel2, "Label1", QStringLiteral("Sender:"), QPoint(8, 11));
    Edit1 = Make<QLineEdit>(*Upper, Panel2, "Edit1", QRect(88, 8, 515, 21), CvAnchorsLeftTopRight);
    Label2 = MakeLabel(*Upper, Panel2, "Label2", QStringLiteral("Subject:"), QPoint(8, 38));
    Edit2 = Make<QLineEdit>(*Upper, Panel2, "Edit2", QRect(88, 35, 395, 21), CvAnchorsLeftTopRight);
    ComboBodyFormat = Make<QComboBox>(*Upper, Panel2, "ComboBodyFormat", QRect(488, 35, 115, 21),
                                      CvAnchorsTopRight);
    ComboBodyFormat->addItems(
        {QStringLiteral("Plain text"), QStringLiteral("Markdown"), QStringLiteral("HTML")});
    ComboBodyFormat->setAccessibleName(QStringLiteral("Body format"));
    Label3 = MakeLabel(*Upper, Panel2, "Label3", QStringLiteral("Body Text:"), QPoint(8, 65));
    Memo1 = Make<QPlainTextEdit>(*Upper, Panel2, "Memo1", QRect(88, 62, 515, 74), CvAnchorsAll);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    ButtonPreview = MakeButton(*Upper, Panel2, "ButtonPreview", QStringLiteral("Preview"),
                               QRect(8, 86, 75, 25), CvAnchorsLeftTop);
    Label(Label1, Edit1);
    Label(Label2, Edit2);
    Label(Label3, Memo1);
    CreateListHeaderFields(*Upper);
    Panel2->setMinimumSize(Upper->MinimumSize());

    auto* Lower = new TCvAnchorLayout(Panel1, Panel1Size);
    Label4 = MakeLabel(*Lower, Panel1, "Label4", QStringLiteral("Attachments:"), QPoint(8, 6));
    ListBox1 = MakeList<QListView>(*Lower, Panel1, "ListBox1", QRect(88, 3, 435, 55),
                                   QAbstractItemView::ExtendedSelection);
    Button5 = MakeButton(*Lower, Panel1, "Button5", QStringLiteral("Add"), QRect(528, 3, 75, 25),
                         CvAnchorsTopRight);
    Button6 = MakeButton(*Lower, Panel1, "Button6", QStringLiteral("Delete"),
                         QRect(528, 32, 75, 25), CvAnchorsTopRight);
    Label(Label4, ListBox1);
    Panel1->setMinimumSize(Lower->MinimumSize());
}

// Below the body, kept at the bottom as the body grows: Reply-To, and the unsubscribe targets
// side by side, the link taking what the window adds in width.
void Tf_mainDesign::CreateListHeaderFields(TCvAnchorLayout& VLayout)
{
    const TCvAnchors LeftBottom = TCvAnchor::Left | TCvAnchor::Bottom;
    const TCvAnchors Stretching = LeftBottom | TCvAnchor::Right;
    LabelReplyTo = MakeLabel(VLayout, Panel2, "LabelReplyTo", QStringLiteral("Reply-To:"),
                             QPoint(8, 144), LeftBottom);
    EditReplyTo =
        Make<QLineEdit>(VLayout, Panel2, "EditReplyTo", QRect(88, 141, 515, 21), Stretching);
    LabelUnsubscribeMail =
        MakeLabel(VLayout, Panel2, "LabelUnsubscribeMail", QStringLiteral("Unsubscribe address:"),
                  QPoint(8, 169), LeftBottom);
    const int MailLeft = 8 + LabelUnsubscribeMail->sizeHint().width() + 6;
    EditUnsubscribeMail = Make<QLineEdit>(VLayout, Panel2, "EditUnsubscribeMail",
                                          QRect(MailLeft, 166, 170, 21), LeftBottom);
    LabelUnsubscribeUrl =
        MakeLabel(VLayout, Panel2, "LabelUnsubscribeUrl", QStringLiteral("Unsubscribe link:"),
                  QPoint(MailLeft + 178, 169), LeftBottom);
    const int UrlLeft = MailLeft + 178 + LabelUnsubscribeUrl->sizeHint().width() + 6;
    EditUnsubscribeUrl = Make<QLineEdit>(VLayout, Panel2, "EditUnsubscribeUrl",
                                         QRect(UrlLeft, 166, 603 - UrlLeft, 21), Stretching);
    EditUnsubscribeUrl->setPlaceholderText(QStringLiteral("https://club.example/u?e={{email}}"));
    Label(LabelReplyTo, EditReplyTo);
    Label(LabelUnsubscribeMail, EditUnsubscribeMail);
    Label(LabelUnsubscribeUrl, EditUnsubscribeUrl);
}

void Tf_mainDesign::CreateRecipientsTab()
{
    auto* Layout = new TCvAnchorLayout(TabSheet2, PageSize);
    Label9 = MakeLabel(*Layout, TabSheet2, "Label9", QStringLiteral("Recipient:"), QPoint(8, 12));
    Edit3 =
        Make<QLineEdit>(*Layout, TabSheet2, "Edit3", QRect(80, 9, 281, 21), CvAnchorsLeftTopRight);
    Button3 = MakeButton(*Layout, TabSheet2, "Button3", QStringLiteral("Add"),
                         QRect(368, 7, 75, 25), CvAnchorsTopRight);
    Button4 = MakeButton(*Layout, TabSheet2, "Button4", QStringLiteral("Modify"),
                         QRect(448, 7, 75, 25), CvAnchorsTopRight);
    Button2 = MakeButton(*Layout, TabSheet2, "Button2", QStringLiteral("Delete"),
                         QRect(528, 7, 75, 25), CvAnchorsTopRight);
    Label5 = MakeLabel(*Layout, TabSheet2, "Label5", QStringLiteral("Recipients:"), QPoint(8, 40));
    ListBox2 = MakeTable(*Layout, TabSheet2, "ListBox2", QRect(80, 38, 523, 192));
    Label11 = Make<QLabel>(*Layout, TabSheet2, "Label11", QRect(483, 235, 120, 13),
                           TCvAnchor::Right | TCvAnchor::Bottom);
    Label11->setText(QStringLiteral("0"));
    Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label(Label9, Edit3);
    Label(Label5, ListBox2);
    TabSheet2->setMinimumSize(Layout->MinimumSize());
}

void Tf_mainDesign::CreateSendTab()
{
    auto* Layout = new TCvAnchorLayout(TabSheet3, PageSize);
    Button1 = MakeButton(*Layout, TabSheet3, "Button1", QStringLiteral("Start"),
                         QRect(8, 8, 279, 33), CvAnchorsLeftTopRight);
    ButtonSendTest =
        MakeButton(*Layout, TabSheet3, "ButtonSendTest", QStringLiteral("Send Test..."),
                   QRect(295, 8, 100, 33), CvAnchorsTopRight);
    ButtonSendRest =
        MakeButton(*Layout, TabSheet3, "ButtonSendRest", QStringLiteral("Send to the Rest"),
                   QRect(403, 8, 100, 33), CvAnchorsTopRight);
    ButtonSendRest->setVisible(false);
    ButtonRetryFailed =
        MakeButton(*Layout, TabSheet3, "ButtonRetryFailed", QStringLiteral("Retry Failed"),
                   QRect(511, 8, 92, 33), CvAnchorsTopRight);
    ButtonRetryFailed->setVisible(false);
    Label7 = MakeLabel(*Layout, TabSheet3, "Label7", QStringLiteral("Progress:"), QPoint(8, 50));
    ProgressBar1 = Make<QProgressBar>(*Layout, TabSheet3, "ProgressBar1", QRect(64, 52, 471, 9),
                                      CvAnchorsLeftTopRight);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label10 =
        Make<QLabel>(*Layout, TabSheet3, "Label10", QRect(543, 50, 60, 13), CvAnchorsTopRight);
    Label10->setText(QStringLiteral("0/0"));
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelWaiting = Make<QLabel>(*Layout, TabSheet3, "LabelWaiting", QRect(64, 64, 539, 15),
                                CvAnchorsLeftTopRight);
    LabelWaiting->setVisible(false);
    Label6 = MakeLabel(*Layout, TabSheet3, "Label6", QStringLiteral("Log:"), QPoint(8, 84));
    // Several lines may be selected, for their recipients to go onto the do-not-send list.
    ListBox3 = MakeList<QListWidget>(*Layout, TabSheet3, "ListBox3", QRect(64, 82, 539, 166),
                                     QAbstractItemView::ExtendedSelection);
    Button7 = MakeButton(*Layout, TabSheet3, "Button7", QStringLiteral("Pause"),
                         QRect(8, 90, 52, 25), CvAnchorsLeftTop);
    Button7->setVisible(false);
    Label(Label7, ProgressBar1);
    Label(Label6, ListBox3);
    TabSheet3->setMinimumSize(Layout->MinimumSize());
}

void Tf_mainDesign::CreateSettingsTab()
{
    auto* Layout = new TCvAnchorLayout(TabSheet4, PageSize);
    RadioButton1 = Make<QRadioButton>(*Layout, TabSheet4, "RadioButton1", QRect(16, 12, 150, 17));
    RadioButton1->setText(QStringLiteral("Use MAPI"));
    RadioButton1->setChecked(true);
    RadioButton2 = Make<QRadioButton>(*Layout, TabSheet4, "RadioButton2", QRect(16, 35, 150, 17));
    RadioButton2->setText(QStringLiteral("Use SMTP"));
    Label12 = MakeLabel(*Layout, TabSheet4, "Label12", QStringLiteral("Host:"), QPoint(34, 64));
    Edit4 = Make<QLineEdit>(*Layout, TabSheet4, "Edit4", QRect(72, 61, 241, 21));
    Label13 = MakeLabel(*Layout, TabSheet4, "Label13", QStringLiteral("Port:"), QPoint(34, 91));
    Edit5 = Make<QLineEdit>(*Layout, TabSheet4, "Edit5", QRect(72, 88, 65, 21));
    Edit5->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), Edit5));
    Edit5->setText(QStringLiteral("587"));
    CheckBox1 = Make<QCheckBox>(*Layout, TabSheet4, "CheckBox1", QRect(148, 90, 120, 17));
    CheckBox1->setText(QStringLiteral("Explicit TLS"));
    CheckBox1->setChecked(true);
    Label14 = MakeLabel(*Layout, TabSheet4, "Label14", QStringLiteral("User:"), QPoint(34, 118));
    Edit6 = Make<QLineEdit>(*Layout, TabSheet4, "Edit6", QRect(72, 115, 241, 21));
    Label15 = MakeLabel(*Layout, TabSheet4, "Label15", QStringLiteral("Pass:"), QPoint(34, 145));
    Edit7 = Make<QLineEdit>(*Layout, TabSheet4, "Edit7", QRect(72, 142, 241, 21));
    Edit7->setEchoMode(QLineEdit::Password);
    Label(Label12, Edit4);
    Label(Label13, Edit5);
    Label(Label14, Edit6);
    Label(Label15, Edit7);
    ButtonCheckSettings =
        MakeButton(*Layout, TabSheet4, "ButtonCheckSettings", QStringLiteral("Check Settings"),
                   QRect(72, 176, 110, 25), CvAnchorsLeftTop);
    CheckReuseConnection =
        Make<QCheckBox>(*Layout, TabSheet4, "CheckReuseConnection", QRect(190, 168, 123, 17));
    CheckReuseConnection->setText(QStringLiteral("Reuse connection"));
    CheckReuseConnection->setChecked(true);
    SpinMessagesPerConnection =
        Make<QSpinBox>(*Layout, TabSheet4, "SpinMessagesPerConnection", QRect(190, 186, 123, 21));
    SpinMessagesPerConnection->setRange(1, 1000);
    SpinMessagesPerConnection->setValue(100);
    // "per connection" does not fit the field; the tooltip and the accessible name say it.
    SpinMessagesPerConnection->setSuffix(QStringLiteral(" messages"));
    SpinMessagesPerConnection->setToolTip(QStringLiteral("Messages per connection, at most"));
    SpinMessagesPerConnection->setAccessibleName(QStringLiteral("Messages per connection"));
    CreateLimitFields(*Layout);
    CreateSignInFields(*Layout);
    TabSheet4->setMinimumSize(Layout->MinimumSize());
}

// "At most N messages per minute / per hour / per day" for the account; 0 is no limit ("∞").
void Tf_mainDesign::CreateLimitFields(TCvAnchorLayout& VLayout)
{
    LabelLimits =
        MakeLabel(VLayout, TabSheet4, "LabelLimits", QStringLiteral("At most:"), QPoint(16, 231));
    const struct {
        QSpinBox** Field;
        const char* Name;
        int X;
        const char* Per;
        const char* Unit; // short enough for the box
    } Fields[] = {{&SpinPerMinute, "SpinPerMinute", 72, "minute", "min"},
                  {&SpinPerHour, "SpinPerHour", 152, "hour", "hour"},
                  {&SpinPerDay, "SpinPerDay", 232, "day", "day"}};
    for (const auto& Field : Fields) {
        QSpinBox* Spin =
            Make<QSpinBox>(VLayout, TabSheet4, Field.Name, QRect(Field.X, 228, 78, 21));
        Spin->setRange(0, 1000000);
        // The unit shows at 0 too, so that the three boxes can be told apart.
        Spin->setSpecialValueText(QStringLiteral("\u221E / ") + QLatin1String(Field.Unit));
        Spin->setSuffix(QStringLiteral(" / ") + QLatin1String(Field.Unit));
        const QString Text = QStringLiteral("At most this many messages per ") +
                             QLatin1String(Field.Per) + QStringLiteral(" for this account");
        Spin->setToolTip(Text);
        Spin->setAccessibleName(QStringLiteral("Messages per ") + QLatin1String(Field.Per) +
                                QStringLiteral(", at most"));
        *Field.Field = Spin;
    }
    Label(LabelLimits, SpinPerMinute);
}

// The right column of the Settings tab: how the SMTP route logs in, and the OAuth 2.0 sign-in.
void Tf_mainDesign::CreateSignInFields(TCvAnchorLayout& VLayout)
{
    // The left column's fields end at x = 313, so the labels start 9 pixels further right. The
    // fields run from 430 to the page's right margin at 603, which makes them 173 wide.
    constexpr int LabelX = 322;
    constexpr int FieldX = 430;
    constexpr int FieldWidth = 603 - FieldX;
    constexpr int RowPitch = 24;
    // Rows count from 0: row 0 starts at y = 8 and row 6 at 8 + 6 * 24 = 152. A field is 21 high,
    // so row 6 ends at 173, just above the buttons at 176; an eighth row would collide with them.
    const auto Row = [](int AIndex) { return 8 + AIndex * RowPitch; };
    // Takes the finished field because Label ties the two together, so each field is made before
    // its caption. The extra 3 pixels bring the caption level with the text in the field.
    const auto Caption = [&](QWidget* AField, int AIndex, const char* AName, const QString& AText) {
        QLabel* Made = MakeLabel(VLayout, TabSheet4, AName, AText, QPoint(LabelX, Row(AIndex) + 3));
        Label(Made, AField);
        return Made;
    };
    const auto MakeField = [&](const char* AName, int AIndex) {
        return Make<QLineEdit>(VLayout, TabSheet4, AName,
                               QRect(FieldX, Row(AIndex), FieldWidth, 21), CvAnchorsLeftTopRight);
    };
    const auto MakeChoice = [&](const char* AName, int AIndex, const QStringList& AItems) {
        auto* Choice =
            Make<QComboBox>(VLayout, TabSheet4, AName, QRect(FieldX, Row(AIndex), FieldWidth, 21),
                            CvAnchorsLeftTopRight);
        Choice->addItems(AItems);
        return Choice;
    };

    // The first item added to an empty combo box becomes the current one, so the tab starts with
    // "Password". The order of the items sets their indexes.
    ComboAuthentication = MakeChoice("ComboAuthentication", 0,
                                     {QStringLiteral("Password"), QStringLiteral("OAuth 2.0")});
    LabelAuthentication =
        Caption(ComboAuthentication, 0, "LabelAuthentication", QStringLiteral("Authentication:"));
    // The names and their order come from CvOAuthProviders, so this list follows that function
    // without a change here.
    ComboProvider = MakeChoice("ComboProvider", 1, CvOAuthProviders());
    LabelProvider = Caption(ComboProvider, 1, "LabelProvider", QStringLiteral("Provider:"));
    EditAuthorizationUrl = MakeField("EditAuthorizationUrl", 2);
    LabelAuthorizationUrl = Caption(EditAuthorizationUrl, 2, "LabelAuthorizationUrl",
                                    QStringLiteral("Authorization URL:"));
    EditTokenUrl = MakeField("EditTokenUrl", 3);
    LabelTokenUrl = Caption(EditTokenUrl, 3, "LabelTokenUrl", QStringLiteral("Token URL:"));
    EditClientId = MakeField("EditClientId", 4);
    LabelClientId = Caption(EditClientId, 4, "LabelClientId", QStringLiteral("Client ID:"));
    EditClientSecret = MakeField("EditClientSecret", 5);
    EditClientSecret->setEchoMode(QLineEdit::Password);
    LabelClientSecret =
        Caption(EditClientSecret, 5, "LabelClientSecret", QStringLiteral("Client Secret:"));
    EditScope = MakeField("EditScope", 6);
    LabelScope = Caption(EditScope, 6, "LabelScope", QStringLiteral("Scope:"));

    // Both keep to the right edge, so that the column narrows as far as its fields can.
    ButtonProviderServer = MakeButton(VLayout, TabSheet4, "ButtonProviderServer",
                                      QStringLiteral("Use Provider's Server"),
                                      QRect(373, 176, 130, 25), CvAnchorsTopRight);
    ButtonSignIn = MakeButton(VLayout, TabSheet4, "ButtonSignIn", QStringLiteral("Sign In"),
                              QRect(508, 176, 95, 25), CvAnchorsTopRight);
    // Spans both columns below the buttons, from x = 16 to 603, to give a whole sentence room.
    LabelSignInStatus = Make<QLabel>(VLayout, TabSheet4, "LabelSignInStatus",
                                     QRect(16, 210, 587, 13), CvAnchorsLeftTopRight);
    // Text set later is shown literally. By default Qt would guess the format and could render a
    // status containing tags as rich text.
    LabelSignInStatus->setTextFormat(Qt::PlainText);
}

void Tf_mainDesign::CreateMenus(QMainWindow* AForm)
{
    PopupMenu1_Recipients = new QMenu(AForm);
    PopupMenu1_Recipients->setObjectName(QStringLiteral("PopupMenu1_Recipients"));
    Loadfromfile1 =
        AddItem(PopupMenu1_Recipients, "Loadfromfile1", QStringLiteral("Load from file"));
    SavetoFile1 = AddItem(PopupMenu1_Recipients, "SavetoFile1", QStringLiteral("Save to File"));
    Import1 = AddItem(PopupMenu1_Recipients, "Import1", QStringLiteral("Import from File"));
    Export1 = AddItem(PopupMenu1_Recipients, "Export1", QStringLiteral("Export to File"));
    PopupMenu1_Recipients->addSeparator();
    ClearList1 = AddItem(PopupMenu1_Recipients, "ClearList1", QStringLiteral("Clear List"));
    DeleteAllSelected1 =
        AddItem(PopupMenu1_Recipients, "DeleteAllSelected1", QStringLiteral("Delete All Selected"));
    PopupMenu1_Recipients->addSeparator();
    DoNotSendList1 =
        AddItem(PopupMenu1_Recipients, "DoNotSendList1", QStringLiteral("Do-Not-Send List..."));
    PopupMenu1_Recipients->addSeparator();
    Cancel1 = AddItem(PopupMenu1_Recipients, "Cancel1", QStringLiteral("Cancel"));
    // A view reports the point in its viewport, below the header when one shows.
    PopUpOn(ListBox2, PopupMenu1_Recipients, ListBox2->viewport());

    PopupMenu3_eMail = new QMenu(AForm);
    PopupMenu3_eMail->setObjectName(QStringLiteral("PopupMenu3_eMail"));
    Loademailfromfile1 =
        AddItem(PopupMenu3_eMail, "Loademailfromfile1", QStringLiteral("Load email from file"));
    SaveemailtoFile1 =
        AddItem(PopupMenu3_eMail, "SaveemailtoFile1", QStringLiteral("Save email to File"));
    LoadHtmlFromFile1 =
        AddItem(PopupMenu3_eMail, "LoadHtmlFromFile1", QStringLiteral("Load HTML from file..."));
    PopupMenu3_eMail->addSeparator();
    Clearemailfields1 =
        AddItem(PopupMenu3_eMail, "Clearemailfields1", QStringLiteral("Clear email fields"));
    PopupMenu3_eMail->addSeparator();
    SaveMessageAs1 =
        AddItem(PopupMenu3_eMail, "SaveMessageAs1", QStringLiteral("Save Message As..."));
    PopupMenu3_eMail->addSeparator();
    Cancel3 = AddItem(PopupMenu3_eMail, "Cancel3", QStringLiteral("Cancel"));
    PopUpOn(Panel2, PopupMenu3_eMail, Panel2);

    PopupMenu4_Log = new QMenu(AForm);
    PopupMenu4_Log->setObjectName(QStringLiteral("PopupMenu4_Log"));
    SaveLogAs1 = AddItem(PopupMenu4_Log, "SaveLogAs1", QStringLiteral("Save Log As..."));
    AddtoDoNotSendList1 =
        AddItem(PopupMenu4_Log, "AddtoDoNotSendList1", QStringLiteral("Add to Do-Not-Send List"));
    PopupMenu4_Log->addSeparator();
    Cancel4 = AddItem(PopupMenu4_Log, "Cancel4", QStringLiteral("Cancel"));
    PopUpOn(ListBox3, PopupMenu4_Log, ListBox3);

    // Before the delay menu's "Cancel", which stays last.
    StartAt1 = new QAction(QStringLiteral("Start At..."), DelayMenu.Menu());
    StartAt1->setObjectName(QStringLiteral("StartAt1"));
    DelayMenu.Menu()->insertAction(DelayMenu.Menu()->actions().constLast(), StartAt1);
    PopUpOn(Button1, DelayMenu.Menu(), Button1);
    CvInstallKeyboardCommands(AForm, {{ListBox2, PopupMenu1_Recipients},
                                      {Panel2, PopupMenu3_eMail},
                                      {ListBox3, PopupMenu4_Log},
                                      {Button1, DelayMenu.Menu()}});
}

void Tf_mainDesign::SetFocusOrder()
{
    const std::initializer_list<std::initializer_list<QWidget*>> Chains = {
        {ListBox1, Button5, Button6, Edit1, Edit2, ComboBodyFormat, Memo1, EditReplyTo,
         EditUnsubscribeMail, EditUnsubscribeUrl, ButtonPreview},
        // As the eye reads the tab: the field, its buttons left to right, then the list.
        {Edit3, Button3, Button4, Button2, ListBox2},
        {ListBox3, Button1, Button7, ButtonSendTest, ButtonSendRest,
         ButtonRetryFailed}, // the progress bar takes no focus
        {RadioButton1,
         RadioButton2,
         Edit4,
         Edit5,
         Edit6,
         Edit7,
         CheckBox1,
         ButtonCheckSettings,
         CheckReuseConnection,
         SpinMessagesPerConnection,
         ComboAuthentication,
         ComboProvider,
         EditAuthorizationUrl,
         EditTokenUrl,
         EditClientId,
         EditClientSecret,
         EditScope,
         ButtonProviderServer,
         ButtonSignIn,
         SpinPerMinute,
         SpinPerHour,
         SpinPerDay},
    };
    for (const auto& Chain : Chains) {
        QWidget* Previous = nullptr;
        for (QWidget* Control : Chain) {
            if (Previous)
                QWidget::setTabOrder(Previous, Control);
            Previous = Control;
        }
    }
}
