// Base of the splash window and the about window: a frameless, partly transparent window whose pixels
// come from a 390 x 390 picture and whose transparency comes from a grey mask, with its visible labels
// drawn onto the picture.
//
// Labels are QLabel children placed as usual; they never paint themselves: Render draws every visible
// one into the off-screen image, which is all the window shows. A derived class creates its labels and
// calls SetTexts at the end of its constructor (the base cannot call an override while it is built).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

class TSplashBaseFrm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashBaseFrm(QWidget *parent = nullptr);
    ~TSplashBaseFrm() override;

    // Draws the picture and the visible labels into the off-screen image, then applies the mask.
    virtual void Render();
    // Fills the labels; nothing in the base.
    virtual void SetTexts();
    // Hands the off-screen image to the window (repaints it).
    void UpdateLayered();

    // Whether a picture file replaced the built-in picture, and which.
    bool PictureFileUsed() const { return !FPictureFile.isEmpty(); }
    QString PictureFile() const { return FPictureFile; }
    const QImage &Picture() const { return FPicture; }
    const QImage &Mask() const { return FMask; }
    // Premultiplied ARGB, the picture's size: what the window shows.
    const QImage &Offscreen() const { return FOffscreen; }
    // The labels Render draws, in child order.
    QList<QLabel *> VisibleLabels() const;

    // The program's own built-in picture (a resource of its size and shape), for every splash and about
    // window made afterwards; empty restores the built-in one of this library.
    static void SetBuiltInPicture(const QString &resource);

    // Where a picture file is looked for, in order: "Splash.png" beside the program, then "Quor/Splash.png"
    // in each XDG data folder (user's first).
    static QStringList PictureCandidates();
    // The file's picture when it is a PNG of exactly the given size; a null image otherwise.
    static QImage LoadPictureFile(const QString &path, const QSize &size);
    // alpha := the mask's grey value, each colour channel := channel * alpha / 255 (rounded). The result
    // is premultiplied ARGB.
    static QImage ApplyMask(const QImage &image, const QImage &mask);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QImage FPicture;
    QImage FMask;
    QImage FOffscreen;

private:
    void WatchLabels();
    // ApplyMask's work, without the result kept.
    static QImage Masked(const QImage &image, const QImage &mask);

    QString FPictureFile;
};
