// The rule workbench ("规则工作台"): shows, while a rule is being written, what the rule in the
// rule window finds on a book's chapter-list page and how the download would save a chapter with
// it. The page of the main window's address is fetched once and kept ("重新获取" fetches it again,
// "打开文件" takes a saved page instead); every change in a pattern or marker box of the rule
// window is worked out again a moment after the typing stops, on a thread of its own, with the
// very functions a fetch and a download use (TryRule). The workbench only reads the rule: saving
// stays with the rule window.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace lorvane {

class BackgroundJob;
class RuleWindow;
struct PageText;
struct RuleTrial;

class RuleWorkbench : public QWidget {
    Q_OBJECT
  public:
    // The size it opens at, unless the screen is smaller.
    static constexpr QSize kOpeningSize{620, 560};

    // `addressBox` is the main window's chapter-list address box.
    RuleWorkbench(RuleWindow& rules, QLineEdit* addressBox, QWidget* parent);
    ~RuleWorkbench() override;

    // "重新获取": fetches the page of the address box, to replace the kept one.
    void fetchListPage();
    // Takes a saved chapter-list page in place of the kept one; false when it cannot be read.
    bool openPageFile(const QString& path);

    // Nothing is being fetched or worked out, and no change waits to be.
    bool idle() const;
    // The previewed chapter as a download would save it (GBK); empty while none is shown.
    const std::string& previewText() const { return previewText_; }

  signals:
    // A trial's findings are on screen.
    void updated();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The kept chapter-list page, or the one chapter page kept for the preview.
    struct KeptPage {
        std::string address;  // GBK
        int httpStatus = 0;   // 0: no answer; -1: read from a file
        std::string text;     // GBK
    };

    void buildControls();
    void keepListPage(KeptPage page, const QString& source);
    void scheduleTrial();
    void runTrial();
    void showTrial(const RuleTrial& trial);
    void showPreview(const RuleTrial& trial);
    void fetchChapterPage(const std::string& address);

    RuleWindow& rules_;
    QLineEdit* addressBox_;
    BackgroundJob* listJob_;
    BackgroundJob* chapterJob_;
    BackgroundJob* trialJob_;
    QTimer* typingPause_;

    std::optional<KeptPage> listPage_;
    bool fetchingList_ = false;
    std::optional<KeptPage> chapterPage_;
    std::string fetchingChapter_;  // address of the chapter page under way; empty without one
    bool trialRunning_ = false;
    bool trialPending_ = false;
    std::string previewText_;

    QPushButton* reloadButton_;
    QPushButton* openFileButton_;
    QLabel* pageLabel_;
    QLabel* titleLabel_;
    QLabel* authorLabel_;
    QLabel* rowsLabel_;
    QLabel* firstRowLabel_;
    QLabel* lastRowLabel_;
    QSpinBox* previewRowBox_;
    QLabel* previewLabel_;
    QPlainTextEdit* previewBox_;
};

}  // namespace lorvane
