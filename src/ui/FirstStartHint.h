#pragma once
#include <QFrame>

class QPushButton;

// The first start's hint below the empty list: how to add securities, and
// the button that imports the shipped sample list. Hidden until shown.
class FirstStartHint : public QFrame {
public:
    explicit FirstStartHint(QWidget* parent);
    QPushButton* SampleButton() const { return sampleButton; }

private:
    QPushButton* sampleButton;
};
