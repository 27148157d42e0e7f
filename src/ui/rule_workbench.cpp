/*
 * Tries the rule in force (what the rule window's boxes hold) against a chapter-list page and
 * shows the title, author and chapter rows found, plus one chapter as the download would save it.
 * The list page is fetched once from the main window's address, or read from a saved file, and
 * then kept. An edit to five of the rule boxes, or to the preview row, restarts a short
 * single-shot timer; when it fires, runTrial runs TryRule on a background job and showTrial fills
 * the labels. If the trial needs the chapter page of the preview row, showPreview fetches it, and
 * the trial runs again once it arrives. The flags for the list fetch, the chapter fetch and the
 * trial, together with the timer, make up idle().
 */
#include "ui/rule_workbench.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "core/download/chapter_checks.h"
#include "core/download/download_texts.h"
#include "core/download/rule_trial.h"
#include "core/files/file_io.h"
#include "core/web/body_decoding.h"
#include "ui/background_job.h"
#include "ui/control_factory.h"
#include "ui/file_dialogs.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"

namespace lorvane {
namespace {

// How long the typing must pause before the rule is tried again.
constexpr int kTypingPauseMs = 300;
// Stands in the status field for a page read from a file. PageState then shows only its size, and
// it can never be a real HTTP status.
constexpr int kFromFile = -1;

// What went wrong with a pattern; empty when nothing did.
QString PatternProblem(const PatternTrial& search) {
    // An empty error means the pattern was accepted and the search ran to its end.
    if (search.error.empty()) return {};
    const QString words = FromGbk(search.error);
    // A refused pattern has a place where it went wrong; a search stopped at a limit has none.
    if (search.errorPosition > 0) {
        return QStringLiteral("正则表达式有误（第%1个字符）：%2")
            .arg(search.errorPosition)
            .arg(words);
    }
    return QStringLiteral("正则表达式对此页面过于复杂，匹配已中止：%1").arg(words);
}

// A pattern error takes precedence over an empty result. A missing title is flagged because
// getting the chapters depends on it.
QString TitleFinding(const RuleTrial& trial) {
    QString problem = PatternProblem(trial.titleSearch);
    if (!problem.isEmpty()) return QStringLiteral("书名：") + problem;
    if (trial.title.empty()) {
        return QStringLiteral("书名：小说名正则表达式没有找到书名，获取章节将失败");
    }
    return QStringLiteral("书名：") + FromGbk(trial.title);
}

QString AuthorFinding(const RuleTrial& trial) {
    QString problem = PatternProblem(trial.authorSearch);
    if (!problem.isEmpty()) return QStringLiteral("作者：") + problem;
    if (trial.author.empty()) return QStringLiteral("作者：作者正则表达式没有找到作者，作者将为空");
    return QStringLiteral("作者：") + FromGbk(trial.author);
}

// Checks run in order: pattern error, no match, fewer than two groups, and otherwise the number of
// rows made. For example, 40 matches with one group give "找到40处，但正则表达式只有1个分组".
QString RowsFinding(const RuleTrial& trial) {
    QString problem = PatternProblem(trial.listSearch);
    if (!problem.isEmpty()) return QStringLiteral("章节：") + problem;
    const PatternTrial& search = trial.listSearch;
    if (search.matches == 0) return QStringLiteral("章节：章节列表正则表达式没有找到章节");
    if (search.groups < 2) {
        return QStringLiteral(
                   "章节：找到%1处，但正则表达式只有%2个分组，需要成对的分组（网址、章节名）")
            .arg(search.matches)
            .arg(search.groups);
    }
    return QStringLiteral("章节：共%1行").arg(trial.chapters.rows.size());
}

// An index past the rows, which includes any index into an empty list, gives only the caption. A
// row is shown as its title and an ideographic space, then the list's address prefix joined to the
// row address.
QString RowFinding(const QString& which, const RuleTrial& trial, size_t index) {
    const std::vector<ChapterRow>& rows = trial.chapters.rows;
    if (index >= rows.size()) return which;
    return which + FromGbk(rows[index].title) + QStringLiteral("　") +
           FromGbk(trial.chapters.addressPrefix + rows[index].address);
}

// A status of 0 means no answer, and 400 or above is what the download counts as a failure. For
// example, 404 gives "网站回答404，下载时会被当作失败" with no byte count. Any other status shows the status and
// the size.
QString PageState(int httpStatus, size_t bytes) {
    if (httpStatus == kFromFile) return QStringLiteral("%1字节").arg(bytes);
    if (httpStatus == 0) return QStringLiteral("获取失败，网站没有回答");
    if (httpStatus >= 400) {
        return QStringLiteral("网站回答%1，下载时会被当作失败").arg(httpStatus);
    }
    return QStringLiteral("网站回答%1，%2字节").arg(httpStatus).arg(bytes);
}

// Its geometry is left at zero because a layout places it. Wrapping and mouse selection let long
// findings be read and copied.
QLabel* FindingLabel(QWidget* parent, const char* name) {
    QLabel* label = MakeLabel(parent, name, QString(), 0, 0, 0, 0);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// The three jobs and the timer are children of the workbench. The list fetch, the chapter fetch
// and the trial each have a job of their own, so abandoning one does not touch the others.
RuleWorkbench::RuleWorkbench(RuleWindow& rules, QLineEdit* addressBox, QWidget* parent)
    : QWidget(parent, Qt::Window),
      rules_(rules),
      addressBox_(addressBox),
      listJob_(new BackgroundJob(this)),
      chapterJob_(new BackgroundJob(this)),
      trialJob_(new BackgroundJob(this)),
      typingPause_(new QTimer(this)) {
    setObjectName(QStringLiteral("RuleWorkbench"));
    setWindowTitle(QStringLiteral("规则工作台"));
    UseWindowFont(this);
    resize(kOpeningSize);
    buildControls();

    // Each change restarts the timer, so only a pause ends in a trial: five keystrokes 100 ms
    // apart give one trial, 300 ms after the last.
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, [this] { runTrial(); });
    // The address field is not watched. The page comes from the main window's address box, and
    // only a reload fetches it again.
    for (RuleField field :
         {RuleField::kListPattern, RuleField::kTitlePattern, RuleField::kAuthorPattern,
          RuleField::kContentLeft, RuleField::kContentRight}) {
        // Typed or shown by the rule window: either way the rule in force has changed.
        connect(rules_.fieldBox(field), &QLineEdit::textChanged, this, [this] { scheduleTrial(); });
    }
    // A new preview row needs a new trial, because the trial picks the row's chapter.
    connect(previewRowBox_, &QSpinBox::valueChanged, this, [this] { scheduleTrial(); });
    connect(reloadButton_, &QPushButton::clicked, this, [this] { fetchListPage(); });
    // Escape closes it, as it closes a dialog, wherever the focus is in it; closed, it is hidden
    // and keeps its page for the next time.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    // A file that cannot be read leaves the kept page as it was and shows the path in the page
    // label.
    connect(openFileButton_, &QPushButton::clicked, this, [this] {
        const QString path =
            ChooseFileToOpen(this, QStringLiteral("打开保存的章节目录页"),
                             QStringLiteral("网页 (*.html *.htm *.txt);;所有文件 (*)"));
        if (!path.isEmpty() && !openPageFile(path)) {
            pageLabel_->setText(QStringLiteral("文件打不开：") + path);
        }
    });
}

RuleWorkbench::~RuleWorkbench() = default;

void RuleWorkbench::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* pageRow = new QHBoxLayout;
    pageLabel_ = FindingLabel(this, "标签_页面");
    reloadButton_ = MakeButton(this, "按钮_重新获取", QStringLiteral("重新获取"), 0, 0, 0, 0);
    openFileButton_ = MakeButton(this, "按钮_打开文件", QStringLiteral("打开文件"), 0, 0, 0, 0);
    pageRow->addWidget(pageLabel_, 1);
    pageRow->addWidget(reloadButton_);
    pageRow->addWidget(openFileButton_);
    layout->addLayout(pageRow);

    QGroupBox* findings =
        MakeGroupBox(this, "分组框_目录页", QStringLiteral("章节目录页上找到的"), 0, 0, 0, 0);
    auto* findingsLayout = new QVBoxLayout(findings);
    titleLabel_ = FindingLabel(findings, "标签_书名结果");
    authorLabel_ = FindingLabel(findings, "标签_作者结果");
    rowsLabel_ = FindingLabel(findings, "标签_章节结果");
    firstRowLabel_ = FindingLabel(findings, "标签_首行");
    lastRowLabel_ = FindingLabel(findings, "标签_末行");
    for (QLabel* label : {titleLabel_, authorLabel_, rowsLabel_, firstRowLabel_, lastRowLabel_}) {
        findingsLayout->addWidget(label);
    }
    layout->addWidget(findings);

    QGroupBox* chapter = MakeGroupBox(this, "分组框_预览",
                                      QStringLiteral("章节内容（与下载保存的一样）"), 0, 0, 0, 0);
    auto* chapterLayout = new QVBoxLayout(chapter);
    auto* rowLine = new QHBoxLayout;
    previewRowBox_ = new QSpinBox(chapter);
    previewRowBox_->setObjectName(QStringLiteral("数值框_预览行"));
    previewRowBox_->setPrefix(QStringLiteral("第 "));
    previewRowBox_->setSuffix(QStringLiteral(" 行"));
    // One row until the first trial sets the range to the number of chapters found.
    previewRowBox_->setRange(1, 1);
    previewLabel_ = FindingLabel(chapter, "标签_预览");
    rowLine->addWidget(previewRowBox_);
    rowLine->addWidget(previewLabel_, 1);
    chapterLayout->addLayout(rowLine);
    previewBox_ = new QPlainTextEdit(chapter);
    previewBox_->setObjectName(QStringLiteral("编辑框_预览"));
    previewBox_->setReadOnly(true);
    chapterLayout->addWidget(previewBox_, 1);
    layout->addWidget(chapter, 1);
}

void RuleWorkbench::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page is fetched once, when the workbench first opens, and kept from then on.
    if (!listPage_ && !fetchingList_) fetchListPage();
}

// Any list fetch still running is abandoned, so its late answer is never kept. The address is read
// once, as GBK, so later edits to the box do not change this fetch. The kept chapter page is
// dropped so the preview is fetched again.
void RuleWorkbench::fetchListPage() {
    listJob_->abandon();
    const std::string address = ToGbk(addressBox_->text());
    fetchingList_ = true;
    chapterPage_.reset();  // the chapter is fetched again too
    pageLabel_->setText(QStringLiteral("正在获取章节目录页：") + addressBox_->text());
    listJob_->start([this, address](const std::atomic<bool>&) {
        PageText page = FetchPageText(address);
        return [this, address, page = std::move(page)] {
            fetchingList_ = false;
            keepListPage({address, page.httpStatus, page.text}, FromGbk(address));
        };
    });
}

// An unreadable file returns false before anything changes. A file that was read replaces the page
// and cancels any list fetch in progress, so the fetch cannot overwrite the file's page.
bool RuleWorkbench::openPageFile(const QString& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path.toStdString());
    if (!bytes) return false;
    listJob_->abandon();
    fetchingList_ = false;
    // Read as a fetch reads a body without headers; the chapter addresses still take the prefix
    // of the address in the main window.
    keepListPage({ToGbk(addressBox_->text()), kFromFile, DecodePageText(*bytes, "")}, path);
    return true;
}

// The label shows where the page came from and its state. The trial then runs at once, without the
// typing pause.
void RuleWorkbench::keepListPage(KeptPage page, const QString& source) {
    pageLabel_->setText(QStringLiteral("章节目录页：%1（%2）")
                            .arg(source, PageState(page.httpStatus, page.text.size())));
    listPage_ = std::move(page);
    runTrial();
}

// True only when no list or chapter fetch, no running or queued trial and no pending pause
// remains.
bool RuleWorkbench::idle() const {
    return !fetchingList_ && fetchingChapter_.empty() && !trialRunning_ && !trialPending_ &&
           !typingPause_->isActive();
}

void RuleWorkbench::scheduleTrial() {
    typingPause_->start();
}

// Stopping the timer lets a direct call, for instance when a page arrives, take the place of a
// pause that is still pending. Without a list page there is nothing to try.
void RuleWorkbench::runTrial() {
    typingPause_->stop();
    if (!listPage_) return;
    // One trial at a time; changes made meanwhile are tried once it has ended.
    if (trialRunning_) {
        trialPending_ = true;
        return;
    }
    // The input is a copy taken now. Boxes edited while the trial runs are read by the next trial,
    // not this one.
    RuleTrialInput input;
    input.list.address = listPage_->address;
    input.list.titlePattern = rules_.currentField(RuleField::kTitlePattern);
    input.list.authorPattern = rules_.currentField(RuleField::kAuthorPattern);
    input.list.listPattern = rules_.currentField(RuleField::kListPattern);
    input.listPage = listPage_->text;
    input.leftMarker = rules_.currentField(RuleField::kContentLeft);
    input.rightMarker = rules_.currentField(RuleField::kContentRight);
    // The reader may have edited the phrases; the download reads them at its start, too.
    input.blockPhrases = ReadBlockPhrases();
    // The spin box counts from 1 and the trial counts from 0: row 1 becomes 0.
    input.previewRow = previewRowBox_->value() - 1;
    // Without a kept chapter page, the input's chapter fields keep their defaults.
    if (chapterPage_) {
        input.chapterAddress = chapterPage_->address;
        input.chapterPage = chapterPage_->text;
    }
    trialRunning_ = true;
    trialJob_->start([this, input = std::move(input)](const std::atomic<bool>&) {
        RuleTrial trial = TryRule(input);
        return [this, trial = std::move(trial)] {
            trialRunning_ = false;
            showTrial(trial);
            // Any number of requests made during a trial give exactly one more trial, which reads
            // the boxes as they are when it starts.
            if (trialPending_) {
                trialPending_ = false;
                runTrial();
            }
        };
    });
}

void RuleWorkbench::showTrial(const RuleTrial& trial) {
    titleLabel_->setText(TitleFinding(trial));
    authorLabel_->setText(AuthorFinding(trial));
    rowsLabel_->setText(RowsFinding(trial));
    const size_t rows = trial.chapters.rows.size();
    firstRowLabel_->setText(RowFinding(QStringLiteral("首行："), trial, 0));
    // With no rows the index passed is 0, which is past the end, so only "末行：" shows.
    lastRowLabel_->setText(RowFinding(QStringLiteral("末行："), trial, rows > 0 ? rows - 1 : rows));
    {
        // A new range can clamp the value, for example 10 down to 3 when fewer rows are found.
        // Blocking the signals keeps that from scheduling another trial.
        const QSignalBlocker quiet(previewRowBox_);
        previewRowBox_->setRange(1, std::max<int>(1, static_cast<int>(rows)));
    }
    showPreview(trial);
    emit updated();
}

// There are three outcomes: no chapter to preview, a chapter page still to fetch, or what the
// download would do with it, which is either a refusal or the saved text.
void RuleWorkbench::showPreview(const RuleTrial& trial) {
    const QString row = QStringLiteral("第%1行 ").arg(previewRowBox_->value());
    if (trial.previewAddress.empty()) {
        previewText_.clear();
        previewBox_->clear();
        previewLabel_->setText(QStringLiteral("没有章节可以预览"));
        return;
    }
    const QString address = FromGbk(trial.previewAddress);
    // The trial runs again when the fetched page arrives, and previewReady comes with that run.
    if (!trial.previewReady) {
        previewText_.clear();
        previewBox_->clear();
        previewLabel_->setText(row + QStringLiteral("正在获取章节页：") + address);
        fetchChapterPage(trial.previewAddress);
        return;
    }
    // What the download would make of the page: nothing saved, and why, or the chapter file.
    const int status = chapterPage_->httpStatus;
    QString refusal;
    // The page's own status decides first: no answer, or an HTTP status of 400 or above, is shown
    // through PageState without a size.
    if (status == 0 || status >= 400) {
        refusal = PageState(status, 0);
    } else if (trial.previewFailure.reason != FailureReason::kNone) {
        refusal =
            QStringLiteral("下载时不会保存此页：") + FromGbk(FailureText(trial.previewFailure));
    }
    if (!refusal.isEmpty()) {
        previewText_.clear();
        previewBox_->clear();
        previewLabel_->setText(row + address + QStringLiteral("（") + refusal +
                               QStringLiteral("）"));
        return;
    }
    // The GBK text is kept next to the box, which shows its decoded form.
    previewText_ = trial.previewText;
    previewBox_->setPlainText(FromGbk(previewText_));
    previewLabel_->setText(row + address +
                           (trial.bodyFound
                                ? QString()
                                : QStringLiteral("（左右标记之间没有内容，下载将只保存章节名）")));
}

// Returns early while the same address is being fetched, so repeated trials do not restart the
// fetch. A different address abandons the fetch in progress. When the page arrives it is kept, and
// the trial runs again.
void RuleWorkbench::fetchChapterPage(const std::string& address) {
    if (fetchingChapter_ == address) return;
    chapterJob_->abandon();
    fetchingChapter_ = address;
    chapterJob_->start([this, address](const std::atomic<bool>&) {
        PageText page = FetchPageText(address);
        return [this, address, page = std::move(page)] {
            fetchingChapter_.clear();
            chapterPage_ = KeptPage{address, page.httpStatus, page.text};
            runTrial();
        };
    });
}

}  // namespace lorvane
