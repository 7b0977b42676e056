/*
 * Builds the radio buttons and the check box on the window and reads their state back as a
 * DitherChoice. A change of either kind runs OnChange through the application's Dispatch, or does
 * nothing while OnChange is empty; the choice itself is not passed along, so the listener asks
 * Chosen for it.
 */
#include "DitherRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include "Controls.h"
#include "Forms.h"

DitherRow::DitherRow(QWidget& window) : QObject(&window) {
  NoDitherButton = new QRadioButton(QStringLiteral("no dither"), &window);
  FloydSteinbergButton = new QRadioButton(QStringLiteral("Floyd–Steinberg"), &window);
  OrderedButton = new QRadioButton(QStringLiteral("ordered"), &window);
  LinearLightBox = new QCheckBox(QStringLiteral("linear light"), &window);
  SetBounds(*NoDitherButton, 712, 568, 72, 17);
  SetBounds(*FloydSteinbergButton, 788, 568, 112, 17);
  SetBounds(*OrderedButton, 904, 568, 64, 17);
  SetBounds(*LinearLightBox, 976, 568, 88, 17);
  LinearLightBox->setToolTip(QStringLiteral("Dither in linear light, so that a dithered patch gives off the light "
                                            "of the colour it stands for"));
  // The group keeps these three exclusive among themselves, apart from other radio buttons with
  // the same parent window.
  auto* group = new QButtonGroup(this);
  for (QRadioButton* button : {NoDitherButton, FloydSteinbergButton, OrderedButton}) group->addButton(button);
  // Set before the signals are connected, so the starting choice is not reported as a change.
  NoDitherButton->setChecked(true);

  const auto changed = [this] {
    if (OnChange) Application->Dispatch(OnChange);
  };
  // Only the button turned on reports, so that one change rounds once.
  for (QRadioButton* button : {NoDitherButton, FloydSteinbergButton, OrderedButton})
    connect(button, &QRadioButton::toggled, this, [changed](bool on) {
      if (on) changed();
    });
  // Unlike a radio button, the box reports both turning on and turning off.
  connect(LinearLightBox, &QCheckBox::toggled, this, changed);
}

DitherChoice DitherRow::Chosen() const {
  const Dither way = FloydSteinbergButton->isChecked() ? Dither::FloydSteinberg
                     : OrderedButton->isChecked()      ? Dither::Ordered
                                                       : Dither::None;
  return {way, LinearLightBox->isChecked() ? DitherLight::Linear : DitherLight::Srgb};
}
