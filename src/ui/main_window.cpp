#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <initializer_list>
#include <iterator>

#include "core/files/settings_file.h"
#include "core/pool/worker_pool.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/control_factory.h"
#include "ui/desktop_folder.h"
#include "ui/download_controller.h"
#include "ui/list_commands.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/rule_workbench.h"
#include "ui/screen_fit.h"
#include "ui/shelf_window.h"

namespace lorvane {

const char kSampleChapterListAddress[] = "http://www.yiduxs.net/book/12345/";
const char kEpubSetting[] = "epub";
const char kPerSiteSetting[] = "per-site";

namespace {

const QSize kDesignedSize(700, 527);
// The title column's width at the designed size; it takes the width the list gains.
constexpr int kTitleColumnWidth = 300;
// Where the column of buttons and boxes on the right begins (`分组框4`), at the designed size.
constexpr int kButtonColumnLeft = 502;
const QString kRulesShownCaption = QStringLiteral("<<<<规则设定");
const QString kRulesHiddenCaption = QStringLiteral("规则设定>>>>");

}  // namespace

MainWindow::MainWindow(WorkerPool& pool, QWidget* parent)
    : QWidget(parent), layout_(kDesignedSize), pool_(pool) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Lorvane V1.4.9.2 By：Tamsel"));
    UseWindowFont(this);
    setGeometry(QRect(QPoint(50, 50), kDesignedSize));
    buildControls();

    // Created: the rule window is loaded hidden and docked, then the rule start-up runs.
    ruleWindow_ = new RuleWindow(controls_.pageCaptureBox, this);
    dockRuleWindow();
    ruleStartUp();
    connect(controls_.addressBox, &QLineEdit::textChanged, this, [this] { addressChanged(); });
    connect(ruleWindow_, &RuleWindow::ruleAdded, this, [this] { ruleAdded(); });
    connect(ruleWindow_, &RuleWindow::rulesImported, this, [this] { lookUpRule(); });
    connect(ruleWindow_, &RuleWindow::workbenchRequested, this, [this] { showRuleWorkbench(); });
    connect(ruleWindow_, &RuleWindow::ruleProposalRequested, this,
            [this] { proposeRuleClicked(); });

    downloadController_ = new DownloadController(*this, pool);
    listCommands_ = new ChapterListCommands(*this);
}

MainWindow::~MainWindow() {
    // The bookshelf's run first, then the download: workers may still write into the list and
    // read the rule.
    delete shelfWindow_;
    shelfWindow_ = nullptr;
    if (downloadShutdown_) downloadShutdown_();
    delete ruleWorkbench_;  // it watches the rule window's boxes
    ruleWorkbench_ = nullptr;
    delete ruleWindow_;
    ruleWindow_ = nullptr;
}

void MainWindow::buildControls() {
    MainWindowControls& c = controls_;
    MakeLabel(this, "标签1", QStringLiteral("章节列表网址："), 13, 5, 80, 24);
    c.addressBox = MakeEditBox(this, "编辑框_章节列表网址",
                               QString::fromUtf8(kSampleChapterListAddress), 101, 8, 392, 20);
    c.statusLabel = MakeLabel(this, "标签4", QString(), 21, 31, 464, 25);

    chapterModel_ = new ChapterListModel(this);
    c.chapterList = new ChapterListView(chapterModel_, this);
    c.chapterList->setObjectName(QStringLiteral("超级列表框1"));
    c.chapterList->setGeometry(13, 61, 480, 312);

    c.prefixBox = MakeEditBox(this, "编辑框_相对网址", QString(), 112, 208, 288, 20);
    c.prefixBox->hide();
    // The browser of the page-capture download. Creating the view is cheap: its page and the
    // browser engine start only when something is loaded into it.
    c.browser = new QWebEngineView(this);
    c.browser->setObjectName(QStringLiteral("互联网浏览器1"));
    c.browser->setGeometry(112, 152, 56, 48);
    c.browser->hide();
    c.browser->setEnabled(false);

    QGroupBox* select = MakeGroupBox(this, "分组框1", QStringLiteral("选择"), 14, 380, 402, 112);
    layout_.add(select, GrowingLayout::kFollowsBottom);
    c.markAllButton = MakeButton(select, "按钮_全选", QStringLiteral("全选"), 7, 25, 50, 30);
    c.invertAllButton = MakeButton(select, "按钮_反选", QStringLiteral("反选"), 7, 63, 50, 30);
    QGroupBox* stride = MakeGroupBox(select, "分组框3", QString(), 63, 13, 335, 87);
    MakeLabel(stride, "标签2", QStringLiteral("从第"), 8, 19, 24, 30);
    c.firstRowBox = MakeEditBox(stride, "编辑框_首行", QStringLiteral("1"), 36, 22, 40, 24);
    MakeLabel(stride, "标签7", QStringLiteral("行起，间隔"), 80, 22, 75, 24);
    c.intervalBox = MakeEditBox(stride, "编辑框_间隔", QStringLiteral("4"), 143, 22, 40, 24);
    MakeLabel(stride, "标签8", QStringLiteral("行选中，"), 186, 22, 46, 24);
    MakeLabel(stride, "标签3", QStringLiteral("直到"), 231, 19, 24, 30);
    c.lastRowBox = MakeEditBox(stride, "编辑框_尾行", QStringLiteral("9999"), 259, 22, 40, 24);
    MakeLabel(stride, "标签9", QStringLiteral("行止"), 303, 22, 25, 24);
    c.everyNthButton = MakeButton(stride, "按钮_间选", QStringLiteral("等间选中"), 22, 51, 80, 30);
    c.toggleHighlightedButton =
        MakeButton(stride, "按钮_取消选择", QStringLiteral("选中部分反选"), 115, 50, 90, 30);
    c.deleteHighlightedButton =
        MakeButton(stride, "按钮_删除选择", QStringLiteral("删除选中部分"), 222, 50, 90, 30);

    QGroupBox* move = MakeGroupBox(this, "分组框5", QStringLiteral("移动"), 419, 380, 72, 112);
    layout_.add(move, GrowingLayout::kFollowsBottom);
    c.moveUpButton = MakeButton(move, "按钮_上移", QStringLiteral("上移"), 8, 20, 50, 30);
    c.moveDownButton = MakeButton(move, "按钮_下移", QStringLiteral("下移"), 8, 61, 50, 30);

    c.ruleToggleButton = MakeButton(this, "按钮_选择规则", kRulesHiddenCaption, 520, 9, 150, 32);
    c.fetchButton =
        MakeButton(this, "按钮_获取章节标题", QStringLiteral("获取章节标题"), 520, 53, 150, 32);

    QGroupBox* book = MakeGroupBox(this, "分组框4", QStringLiteral("作品信息"), 502, 96, 184, 120);
    MakeLabel(book, "标签5", QStringLiteral("书名："), 8, 27, 38, 24);
    c.titleLabel = MakeLabel(book, "标签_书名", QString(), 43, 20, 134, 39);
    MakeLabel(book, "标签6", QStringLiteral("作者："), 8, 75, 38, 24);
    c.authorLabel = MakeLabel(book, "标签_作者", QString(), 43, 68, 134, 39);
    c.titleLabel->setWordWrap(true);
    c.authorLabel->setWordWrap(true);

    QGroupBox* run = MakeGroupBox(this, "分组框2", QString(), 503, 220, 184, 163);
    c.downloadButton =
        MakeButton(run, "按钮_下载章节内容", QStringLiteral("下载章节内容"), 16, 13, 151, 32);
    c.pauseButton = MakeButton(run, "按钮_暂停继续", QStringLiteral("暂停"), 16, 55, 72, 32);
    c.stopButton = MakeButton(run, "按钮_停止", QStringLiteral("停止"), 95, 55, 72, 32);
    c.autoMergeBox =
        MakeCheckBox(run, "选择框_合并", QStringLiteral("下载完成自动合并"), 10, 91, 143, 33);
    c.pageCaptureBox = MakeCheckBox(
        run, "选择框_页面抓取",
        QStringLiteral("通过浏览网页抓取页面文字\r\n(仅测试，获取动态页文字)"), 10, 120, 167, 40);
    c.downloadButton->setEnabled(false);
    c.pauseButton->setEnabled(false);
    c.stopButton->setEnabled(false);
    c.autoMergeBox->setChecked(true);

    // Under the auto-merge box's group, above the merge button: both merges heed it.
    c.epubBox =
        MakeCheckBox(this, "选择框_EPUB", QStringLiteral("同时生成EPUB"), 522, 384, 150, 16);
    std::map<std::string, std::string> settings = ReadSettings();
    c.epubBox->setChecked(settings[kEpubSetting] == "1");
    c.mergeButton = MakeButton(this, "按钮_合并", QStringLiteral("合并全本"), 520, 400, 150, 32);
    c.mergeButton->setEnabled(false);
    c.exitButton = MakeButton(this, "按钮_退出", QStringLiteral("退出软件"), 520, 443, 150, 32);
    QLabel* perSiteLabel =
        MakeLabel(this, "标签_同站并发", QStringLiteral("同站同时下载："), 520, 485, 90, 24);
    c.perSiteBox = new QSpinBox(this);
    c.perSiteBox->setObjectName(QStringLiteral("数值框_同站并发"));
    c.perSiteBox->setGeometry(612, 485, 58, 24);
    c.perSiteBox->setRange(1, WorkerPool::kDefaultMaxThreads);
    const int perSite = LeadingInteger(settings[kPerSiteSetting]);
    c.perSiteBox->setValue(perSite > 0 ? perSite : WorkerPool::kDefaultMaxThreads);
    c.perSiteBox->setToolTip(
        QStringLiteral("同一网站最多同时下载几个章节。网站限流时程序会自动减少，之后再慢慢增加。"));
    connect(c.perSiteBox, &QSpinBox::valueChanged, this,
            [](int value) { WriteSetting(kPerSiteSetting, std::to_string(value)); });

    // Below the list's commands: the books downloaded so far, kept current from there; where the
    // books go, and the way to them.
    c.shelfButton = MakeButton(this, "按钮_书架", QStringLiteral("书架"), 14, 496, 80, 26);
    c.shelfButton->setToolTip(QStringLiteral("已下载的书：检查、更新新章节"));
    c.workFolderLabel = MakeLabel(this, "标签_工作文件夹", QString(), 100, 497, 314, 24);
    c.openFolderButton =
        MakeButton(this, "按钮_打开文件夹", QStringLiteral("打开文件夹"), 419, 496, 72, 26);
    c.openFolderButton->setToolTip(
        QStringLiteral("用文件管理器打开工作文件夹（小说都保存在这里）"));
    connect(c.openFolderButton, &QPushButton::clicked, this,
            [] { OpenFolder(std::filesystem::current_path()); });

    // A larger window gives the chapter list the room: the column of buttons keeps to the right
    // edge, the list's commands to the bottom, and the last buttons to the corner.
    layout_.add(c.addressBox, GrowingLayout::kWidens);
    layout_.add(c.statusLabel, GrowingLayout::kWidens);
    layout_.add(c.chapterList, GrowingLayout::kWidens | GrowingLayout::kLengthens);
    layout_.add(c.workFolderLabel, GrowingLayout::kFollowsBottom | GrowingLayout::kWidens);
    layout_.add(c.openFolderButton, GrowingLayout::kFollowsBottom);
    layout_.add(c.shelfButton, GrowingLayout::kFollowsBottom);
    for (QWidget* control :
         std::initializer_list<QWidget*>{c.ruleToggleButton, c.fetchButton, book, run}) {
        layout_.add(control, GrowingLayout::kFollowsRight);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{c.epubBox, c.mergeButton, c.exitButton,
                                                            perSiteLabel, c.perSiteBox}) {
        layout_.add(control, GrowingLayout::kFollowsRight | GrowingLayout::kFollowsBottom);
    }
    setMinimumSize(kDesignedSize);
    orderTabStops();
    showWorkFolder();

    connect(c.ruleToggleButton, &QPushButton::clicked, this, [this] { toggleRuleWindow(); });
    connect(c.shelfButton, &QPushButton::clicked, this, [this] { showShelf(); });
    connect(c.fetchButton, &QPushButton::clicked, this, [this] { fetchChapterListClicked(); });
    // Enter in the address box fetches the list, as a browser's address bar loads the page.
    connect(c.addressBox, &QLineEdit::returnPressed, this, [this] {
        if (controls_.fetchButton->isEnabled()) fetchChapterListClicked();
    });
    connect(c.exitButton, &QPushButton::clicked, this, [this] { exitProgram(); });
}

void MainWindow::setDownloadShutdown(std::function<void()> shutdown) {
    downloadShutdown_ = std::move(shutdown);
}

void MainWindow::setStatus(const QString& text) {
    controls_.statusLabel->setText(text);
}

std::string MainWindow::bookTitle() const {
    return ToGbk(controls_.titleLabel->text());
}

std::string MainWindow::bookAuthor() const {
    return ToGbk(controls_.authorLabel->text());
}

BookPaths MainWindow::bookPaths() const {
    return book_.index ? book_.paths : PlainBookPaths(bookTitle(), bookAuthor());
}

void MainWindow::setDownloading(bool downloading) {
    MainWindowControls& c = controls_;
    c.downloadButton->setEnabled(!downloading);
    c.fetchButton->setEnabled(!downloading);
    ruleWindow_->setEnabled(!downloading);
    c.pageCaptureBox->setEnabled(!downloading);
    c.pauseButton->setEnabled(downloading);
    c.stopButton->setEnabled(downloading);
    // The run's tasks know their rows by position: rows must not be deleted or moved under them.
    c.deleteHighlightedButton->setEnabled(!downloading);
    c.moveUpButton->setEnabled(!downloading);
    c.moveDownButton->setEnabled(!downloading);
}

void MainWindow::orderTabStops() {
    // The way through a download first: address, fetch, the list, download; then the run's and
    // the book's controls, the rule window's button and the list's commands.
    const MainWindowControls& c = controls_;
    QWidget* const stops[] = {c.addressBox,
                              c.fetchButton,
                              c.chapterList,
                              c.downloadButton,
                              c.pauseButton,
                              c.stopButton,
                              c.autoMergeBox,
                              c.pageCaptureBox,
                              c.epubBox,
                              c.mergeButton,
                              c.perSiteBox,
                              c.exitButton,
                              c.ruleToggleButton,
                              c.markAllButton,
                              c.invertAllButton,
                              c.firstRowBox,
                              c.intervalBox,
                              c.lastRowBox,
                              c.everyNthButton,
                              c.toggleHighlightedButton,
                              c.deleteHighlightedButton,
                              c.moveUpButton,
                              c.moveDownButton,
                              c.openFolderButton};
    for (size_t at = 1; at < std::size(stops); ++at) {
        setTabOrder(stops[at - 1], stops[at]);
    }
}

void MainWindow::showWorkFolder() {
    QLabel* label = controls_.workFolderLabel;
    const QString folder = ShownPath(std::filesystem::current_path());
    label->setToolTip(folder);
    const QString caption = QStringLiteral("工作文件夹：");
    const int room = label->width() - label->fontMetrics().horizontalAdvance(caption);
    label->setText(caption + label->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
}

void MainWindow::dockRuleWindow() {
    if (ruleWindow_ == nullptr) return;
    // Its frame once the window manager has framed it; before, a frame like this window's.
    QSize rules = ruleWindow_->frameGeometry().size();
    if (FrameMargins(ruleWindow_).isNull()) rules = rules.grownBy(FrameMargins(this));
    // Over this window it covers the list, not the column of buttons on its right.
    const int buttonColumn = kButtonColumnLeft + layout_.growth(size()).width();
    const int overRight = mapToGlobal(QPoint(buttonColumn, 0)).x() - 5;
    ruleWindow_->move(DockedPosition(frameGeometry(), rules, AvailableArea(this), overRight));
    // Docked over this window (no room beside it), it must not be hidden behind it.
    if (ruleWindow_->isVisible() && ruleWindow_->frameGeometry().intersects(frameGeometry())) {
        ruleWindow_->raise();
    }
}

void MainWindow::showRuleWorkbench() {
    if (ruleWorkbench_ == nullptr) {
        ruleWorkbench_ = new RuleWorkbench(*ruleWindow_, controls_.addressBox, this);
        // Over this window, a little down and right, and wholly on the screen.
        const QSize size = FitSize(RuleWorkbench::kOpeningSize, this);
        const QRect frame(frameGeometry().topLeft() + QPoint(40, 40),
                          size.grownBy(FrameMargins(this)));
        ruleWorkbench_->resize(size);
        ruleWorkbench_->move(WithinArea(frame, AvailableArea(this)).topLeft());
    }
    ruleWorkbench_->show();
    ruleWorkbench_->raise();
    ruleWorkbench_->activateWindow();
}

void MainWindow::showShelf() {
    if (shelfWindow_ == nullptr) shelfWindow_ = new ShelfWindow(*this, pool_, this);
    shelfWindow_->show();
    shelfWindow_->raise();
    shelfWindow_->activateWindow();
}

void MainWindow::openBook(const std::string& listAddress) {
    if (downloadController_->running()) return;
    controls_.addressBox->setText(FromGbk(listAddress));
    raise();
    activateWindow();
    fetchChapterListClicked();
}

void MainWindow::proposeRuleFor(const std::string& listAddress) {
    controls_.addressBox->setText(FromGbk(listAddress));
    if (!ruleWindow_->isVisible()) toggleRuleWindow();
    raise();
    activateWindow();
    proposeRuleClicked();
}

void MainWindow::toggleRuleWindow() {
    // Docked again before it shows: when it was first docked this window had no frame yet, and
    // the window manager's frame does not count as a move of this window.
    if (!ruleWindow_->isVisible()) dockRuleWindow();
    ruleWindow_->setVisible(!ruleWindow_->isVisible());
    controls_.ruleToggleButton->setText(ruleWindow_->isVisible() ? kRulesShownCaption
                                                                 : kRulesHiddenCaption);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    dockRuleWindow();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_.place(size());
    showWorkFolder();
    controls_.chapterList->header()->resizeSection(
        ChapterListModel::kTitleColumn, kTitleColumnWidth + layout_.growth(size()).width());
    dockRuleWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Raised, not activated: the rule window stays in view beside the active main window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && ruleWindow_ != nullptr &&
        ruleWindow_->isVisible()) {
        ruleWindow_->raise();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (shelfWindow_ != nullptr) shelfWindow_->close();
    abandonFetch();
    downloadController_->windowClosing();
    QWidget::closeEvent(event);
}

void MainWindow::exitProgram() {
    if (auto* page = controls_.browser->findChild<QWebEnginePage*>()) {
        page->triggerAction(QWebEnginePage::Stop);
    }
    close();
    // A run under way ends the program once its running tasks have finished.
    if (!downloadController_->running()) QCoreApplication::quit();
}

}  // namespace lorvane
