#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

// "歌曲详细信息": the address of the song that plays (the one the player has
// loaded), in a read-only field the user can copy from. Each time the window goes from
// hidden to shown it asks the address source once; while it stays open the
// field is not refreshed. Hidden at start; closing it only hides it.
class SongInfoWindow : public QWidget
{
    Q_OBJECT
public:
    // Gives the current song's address, empty when none is loaded. It may
    // throw; the field is then left empty.
    using AddressSource = std::function<QString()>;

    explicit SongInfoWindow(QWidget *parent = nullptr);

    void setAddressSource(AddressSource source);
    QString address() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AddressSource m_source;
    QLineEdit *m_address = nullptr;
};
