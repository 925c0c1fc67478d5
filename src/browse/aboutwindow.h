#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

// "关于Tunvale(Orlisk)": the about window, a fixed 368 × 309 dialog without
// minimise or maximise box, centred on the screen each time it opens. Four
// pages behind tabs drawn as flat buttons that wrap into rows: "版权" (the
// banner with the version over its lower right and the home page link),
// "致谢", "按键帮助" and "版本历史". Hidden at start; closing it only hides it
// and it keeps the page last shown.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    enum Page { Copyright = 0, Thanks = 1, Help = 2, History = 3 };

    // homePage: the address the link label names and opens.
    explicit AboutWindow(const QString &homePage, QWidget *parent = nullptr);

    QString homePage() const { return m_homePage; }

    // Shows the window (an open one stays open), then makes page the active one.
    void showPage(int page);
    int currentPage() const;
    QString pageCaption(int page) const;
    QString pageText(int page) const;   // the text of pages 1 to 3
    QLabel *linkLabel() const { return m_link; }
    QLabel *banner() const { return m_banner; }
    QLabel *versionLabel() const { return m_version; }

    // "请访问 ADDRESS    获取升级信息" and 18 blanks.
    static QString linkCaption(const QString &homePage);

signals:
    // The link label was clicked: open address, the home page it names.
    void homePageWanted(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *copyrightPage(const QString &homePage);
    void addTextPage(const QString &caption, const QString &text, bool framed);
    void addTab(const QString &caption, QWidget *page);
    void layOutTabs();

    QString m_homePage;
    QWidget *m_pages;
    QButtonGroup *m_tabGroup;
    QList<QToolButton *> m_tabs;
    QStackedWidget *m_stack;
    QLabel *m_banner = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_link = nullptr;
};
