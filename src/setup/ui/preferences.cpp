/*
 * Runs the nine-page preferences wizard: a stacked widget of pages reached by Back, Next or the
 * page list, with Finish, Cancel and help buttons. ShowPreferences builds the dialog, sets
 * first-time mode from Settings.SetupRequired and fills every control from Settings. Only when
 * Finish is confirmed does CopyToSettings check the two integer fields, write everything back and
 * save. Buttons on the pages start the modem search, the fax class check on the wizard's own port
 * and send-fax object, the init string helper and the WAV chooser.
 */
#include "setup/ui/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "compose/ui/qt_event_marshaller.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "faxmodem/port/poll_on_idle.h"
#include "setup/fax_class_check.h"
#include "setup/preferences_rules.h"
#include "setup/ui/check_fax_class_form.h"
#include "setup/ui/modem_init_string_helper_form.h"
#include "setup/ui/port_device_box.h"
#include "setup/ui/radio_group.h"
#include "setup/ui/setup_ui.h"
#include "setup/ui/wave_sound.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

// Short conversions between std::string and QString, used by the fill and copy steps.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Str(const QString& text) { return text.toStdString(); }

// Item 0 is auto detect, so a check result of 0 (Class 1) is item 1 here.
const QStringList kClassItems = {"auto detect", "class 1", "class 2", "class 2.0"};
// The lists' indexes are turned to and from bps by IndexFromBps and BpsFromIndex.
const QStringList kRateItems = {"2400", "4800", "7200", "9600", "12000", "14400"};

QCheckBox* Check(const char* name, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Without auto-default, a button that takes focus does not become the dialog's default, so Enter
  // does not press it.
  button->setAutoDefault(false);
  return button;
}

QComboBox* RateList(const char* name, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(kRateItems);
  return list;
}

QLabel* Note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TPreferences::TPreferences(QWidget* parent) : QDialog(parent) {
  setObjectName("TPreferences");
  setWindowTitle("Preferences Wizard");
  ConfigureSetupPort(FxComPort1);
  marshaller_ = std::make_unique<TQtEventMarshaller>(this);
  // The marshaller is made first because the send-fax object is built on it; the OFA extension and
  // the disabled enhanced text are set here.
  FxSendFax1 = std::make_unique<TFxSendFax>(marshaller_.get());
  FxSendFax1->SetFaxFileExt("OFA");
  FxSendFax1->SetEnhTextEnabled(false);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  HeadingLabel = new QLabel(this);
  HeadingLabel->setObjectName("HeadingLabel");
  QFont heading = HeadingLabel->font();
  heading.setBold(true);
  // The heading is 1.3 times the base size: a 10-point font becomes 13.
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  HeadingLabel->setFont(heading);
  PageList = new QComboBox(this);
  PageList->setObjectName("PageList");
  // The list's order matches the pages, so its index is the page index.
  for (const char* title : kPreferencesPageTitles) PageList->addItem(title);
  top->addWidget(HeadingLabel, 1);
  top->addWidget(PageList);
  layout->addLayout(top);
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  // Every page is built now, so all control pointers exist before FillFromSettings uses them.
  for (int page = 0; page < kPreferencesPageCount; ++page) Pages->addWidget(BuildPage(page));
  layout->addWidget(Pages, 1);

  auto* buttons = new QHBoxLayout;
  HelpButton = Button("HelpButton", "&Help", this);
  TechHelpButton = Button("TechHelpButton", "Technical Help", this);
  BackButton = Button("BackButton", "< Back", this);
  NextButton = Button("NextButton", "Next >", this);
  FinishButton = Button("FinishButton", "&Finish", this);
  // Starts disabled; SetButtons gives it its real state.
  FinishButton->setEnabled(false);
  CancelButton = Button("CancelButton", "Cance&l", this);
  buttons->addWidget(HelpButton);
  buttons->addWidget(TechHelpButton);
  buttons->addStretch();
  buttons->addWidget(BackButton);
  buttons->addWidget(NextButton);
  buttons->addWidget(FinishButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // A fixed-size dialog.
  setMinimumSize(640, 460);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BackButton, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(NextButton, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(FinishButton, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { HelpClick(); });
  connect(TechHelpButton, &QPushButton::clicked, this, [] { ShowProblemSolver(); });
  // activated fires only for the user's choice, not for ShowPage's own setCurrentIndex, so no loop
  // arises.
  connect(PageList, &QComboBox::activated, this, [this](int page) { ShowPage(page); });
  ShowPage(0);
}

TPreferences::~TPreferences() = default;

// Builds page `page` and stores its controls in the members; any index past 7 gives the Advanced
// page.
QWidget* TPreferences::BuildPage(int page) {
  auto* w = new QWidget(this);
  w->setObjectName(QString("Page%1").arg(page));
  auto* v = new QVBoxLayout(w);
  switch (page) {
    case 0: {
      v->addWidget(Note("This wizard walks you through the settings for your modem, for dialling, and for "
                        "sending and receiving faxes. Use \"Next >\" and \"< Back\" to move between the pages, "
                        "or choose a page from the list above. Press \"&Finish\" to save your changes.",
                        w));
      FirstTimeLabel = Note("While the default settings will work for most people, be sure to verify that the "
                            "COMMUNICATIONS PORT and FAX CLASS settings are correct before continuing to use the "
                            "program.",
                            w);
      FirstTimeLabel->setObjectName("FirstTimeLabel");
      QFont bold = FirstTimeLabel->font();
      bold.setBold(true);
      FirstTimeLabel->setFont(bold);
      v->addWidget(FirstTimeLabel);
      break;
    }
    case 1: {
      auto* row = new QHBoxLayout;
      // Item index 0 is Com1; the class check adds 1 to get the COM number.
      ComPort = new TRadioGroup("Port", {"Com1", "Com2", "Com3", "Com4", "Com5", "Com6"}, 3, w);
      ComPort->setObjectName("ComPort");
      row->addWidget(ComPort, 1);
      FindModemButton = Button("FindModemButton", "Find Modem Port", w);
      row->addWidget(FindModemButton, 0, Qt::AlignVCenter);
      ToneOrPulse = new TRadioGroup("Dialing", {"Tone", "Pulse"}, 1, w);
      ToneOrPulse->setObjectName("ToneOrPulse");
      row->addWidget(ToneOrPulse);
      v->addLayout(row);
      PortDevice = new TPortDeviceBox(w);
      v->addWidget(PortDevice);
      auto* form = new QFormLayout;
      ResetString = Edit("ResetString", w);
      ResetAfterString = Edit("ResetAfterString", w);
      form->addRow("Modem reset string (sent before each fax):", ResetString);
      form->addRow("Modem reset string (sent after each fax):", ResetAfterString);
      v->addLayout(form);
      chkSM56 = Check("chkSM56", "My modem is a Motorola SM56", w);
      v->addWidget(chkSM56);
      connect(FindModemButton, &QPushButton::clicked, this, [this] { FindModemPortClick(); });
      // Picking a slot shows its device; both sides count from 0.
      connect(ComPort, &TRadioGroup::ItemIndexChanged, PortDevice, &TPortDeviceBox::ShowSlot);
      // The serial layer's switch follows the box at once.
      connect(chkSM56, &QCheckBox::toggled, this, [](bool on) { SetPollOnIdle(on); });
      break;
    }
    case 2: {
      auto* row = new QHBoxLayout;
      FaxClass = new TRadioGroup("Fax &class for SENDING Faxes", kClassItems, 1, w);
      FaxClass->setObjectName("FaxClass");
      row->addWidget(FaxClass, 1);
      CheckFaxClassButton = Button("CheckFaxClassButton", "Check Fax Class", w);
      row->addWidget(CheckFaxClassButton, 0, Qt::AlignVCenter);
      v->addLayout(row);
      auto* form = new QFormLayout;
      TransferRate = RateList("TransferRate", w);
      form->addRow("Maximum transfer rate (bps):", TransferRate);
      ModemInit = Edit("ModemInit", w);
      form->addRow("Modem initialization string:", ModemInit);
      v->addLayout(form);
      InitHelpButton = Button("InitHelpButton", "Help with Init Strings", w);
      v->addWidget(InitHelpButton, 0, Qt::AlignLeft);
      connect(CheckFaxClassButton, &QPushButton::clicked, this, [this] { CheckFaxClassClick(); });
      // true picks the sending string; the receiving page passes false.
      connect(InitHelpButton, &QPushButton::clicked, this, [this] { InitHelpClick(true); });
      break;
    }
    case 3: {
      auto* form = new QFormLayout;
      Name = Edit("Name", w);
      FaxNumber = Edit("FaxNumber", w);
      DialPrefix = Edit("DialPrefix", w);
      DialSuffix = Edit("DialSuffix", w);
      form->addRow("Your name:", Name);
      form->addRow("Your fax number (Station ID):", FaxNumber);
      form->addRow("Dial prefix:", DialPrefix);
      form->addRow("Dial suffix:", DialSuffix);
      v->addLayout(form);
      UseECM = Check("UseECM", "Use Fax Error Control when SENDING", w);
      v->addWidget(UseECM);
      break;
    }
    case 4: {
      auto* form = new QFormLayout;
      DialAttempts = Edit("DialAttempts", w);
      RetryWait = Edit("RetryWait", w);
      form->addRow("Dial attempts:", DialAttempts);
      form->addRow("Seconds to wait between attempts:", RetryWait);
      v->addLayout(form);
      RenegotiateBetween = Check("RenegotiateBetween", "Renegotiate Between Pages when SENDING", w);
      CheckBlindDial = Check("CheckBlindDial", "Blind Dial", w);
      CheckIgnoreBusy = Check("CheckIgnoreBusy", "Ignore Busy Signal", w);
      v->addWidget(RenegotiateBetween);
      v->addWidget(CheckBlindDial);
      v->addWidget(CheckIgnoreBusy);
      break;
    }
    case 5: {
      auto* grid = new QGridLayout;
      FaxClassReceive = new TRadioGroup("Fax &class for RECEIVING Faxes", kClassItems, 1, w);
      FaxClassReceive->setObjectName("FaxClassReceive");
      grid->addWidget(FaxClassReceive, 0, 0, 1, 2);
      auto* classButtons = new QVBoxLayout;
      CheckFaxClassReceiveButton = Button("CheckFaxClassReceiveButton", "Check Fax Class", w);
      SameClassButton = Button("SameClassButton", "Same as SEND", w);
      classButtons->addWidget(CheckFaxClassReceiveButton);
      classButtons->addWidget(SameClassButton);
      grid->addLayout(classButtons, 0, 2);
      TransferRateReceive = RateList("TransferRateReceive", w);
      SameRateButton = Button("SameRateButton", "Same as SEND", w);
      grid->addWidget(new QLabel("Maximum transfer rate (bps):", w), 1, 0);
      grid->addWidget(TransferRateReceive, 1, 1);
      grid->addWidget(SameRateButton, 1, 2);
      ModemInitReceive = Edit("ModemInitReceive", w);
      SameInitButton = Button("SameInitButton", "Same as SEND", w);
      grid->addWidget(new QLabel("Modem initialization string:", w), 2, 0);
      grid->addWidget(ModemInitReceive, 2, 1);
      grid->addWidget(SameInitButton, 2, 2);
      v->addLayout(grid);
      InitHelpReceiveButton = Button("InitHelpReceiveButton", "Help With Init Strings", w);
      v->addWidget(InitHelpReceiveButton, 0, Qt::AlignLeft);
      connect(CheckFaxClassReceiveButton, &QPushButton::clicked, this, [this] { CheckFaxClassClick(); });
      connect(InitHelpReceiveButton, &QPushButton::clicked, this, [this] { InitHelpClick(false); });
      connect(SameClassButton, &QPushButton::clicked, this, [this] { SameAsSendClass(); });
      connect(SameRateButton, &QPushButton::clicked, this, [this] { SameAsSendRate(); });
      connect(SameInitButton, &QPushButton::clicked, this, [this] { SameAsSendInit(); });
      break;
    }
    case 6: {
      // Ring n is item n-1; FillFromSettings and CopyToSettings shift by one.
      AnswerOnRing = new TRadioGroup("Answer on ring", {"1", "2", "3", "4", "5", "6", "7", "8"}, 4, w);
      AnswerOnRing->setObjectName("AnswerOnRing");
      v->addWidget(AnswerOnRing);
      ReceiveAtStartup = Check("ReceiveAtStartup", "Start Receiving at program startup", w);
      UseECMReceive = Check("UseECMReceive", "Use Fax Error Control when RECEIVING", w);
      v->addWidget(ReceiveAtStartup);
      v->addWidget(UseECMReceive);
      break;
    }
    case 7: {
      v->addWidget(new QLabel("Sound to play when a fax arrives (WAV file):", w));
      auto* row = new QHBoxLayout;
      WaveFileEdit = Edit("WaveFileEdit", w);
      ChooseButton = Button("ChooseButton", "&Choose", w);
      PlayNowButton = Button("PlayNowButton", "Play &Now", w);
      NoneButton = Button("NoneButton", "None", w);
      row->addWidget(WaveFileEdit, 1);
      row->addWidget(ChooseButton);
      row->addWidget(PlayNowButton);
      row->addWidget(NoneButton);
      v->addLayout(row);
      PrintFaxOnReceipt =
          Check("PrintFaxOnReceipt", "Print each fax as it is received, on the following printer:", w);
      v->addWidget(PrintFaxOnReceipt);
      PrintFaxOnReceiptPrinter = new QComboBox(w);
      PrintFaxOnReceiptPrinter->setObjectName("PrintFaxOnReceiptPrinter");
      // The default-printer entry comes first and is the fallback when a stored printer is not
      // found.
      PrintFaxOnReceiptPrinter->addItem(kDefaultWindowsPrinter);
      PrintFaxOnReceiptPrinter->addItems(QPrinterInfo::availablePrinterNames());
      v->addWidget(PrintFaxOnReceiptPrinter);
      DisableReceivingFaxesNotification =
          Check("DisableReceivingFaxesNotification", "Disable Receiving Faxes Notification Box", w);
      v->addWidget(DisableReceivingFaxesNotification);
      connect(ChooseButton, &QPushButton::clicked, this, [this] { ChooseWaveClick(); });
      connect(PlayNowButton, &QPushButton::clicked, this, [this] { PlayNowClick(); });
      // None empties the edit, so an empty sound path is stored on save.
      connect(NoneButton, &QPushButton::clicked, WaveFileEdit, &QLineEdit::clear);
      break;
    }
    default: {
      v->addWidget(Note("WARNING: these settings work around problems of specific hardware. Change them only "
                        "when technical support tells you to.",
                        w));
      ImposeWaitBeforePrinting = Check("ImposeWaitBeforePrinting", "RAGE MOBILITY Printing/Viewing Problems", w);
      UseAltHeaderFont = Check("UseAltHeaderFont",
                               "Use alternate fax header font    (\"enhanced font is too large\" error)", w);
      v->addWidget(ImposeWaitBeforePrinting);
      v->addWidget(UseAltHeaderFont);
      break;
    }
  }
  v->addStretch();
  return w;
}

// Runs after construction: the bold warning on page 0 shows only in first-time mode, and the
// Finish state is recomputed because it depends on this flag.
void TPreferences::SetFirstTime(bool on) {
  firstTime_ = on;
  FirstTimeLabel->setVisible(on);
  SetButtons();
}

void TPreferences::FillFromSettings() {
  const TSettings& s = Settings;
  ComPort->SetItemIndex(s.ComPort);
  // The device box is set directly as well, so it shows the stored slot's device.
  PortDevice->ShowSlot(s.ComPort);
  ToneOrPulse->SetItemIndex(s.ToneOrPulse);
  ResetString->setText(Q(s.ResetString));
  ResetAfterString->setText(Q(s.ResetAfterString));
  {
    // Filling the box is not the user ticking it: the serial layer keeps its switch.
    const QSignalBlocker block(chkSM56);
    chkSM56->setChecked(s.UseMotorolaSM56Fix);
  }
  FaxClass->SetItemIndex(s.FaxClass);
  TransferRate->setCurrentIndex(IndexFromBps(s.MaximumBps));
  ModemInit->setText(Q(s.InitString));
  Name->setText(Q(s.UserName));
  FaxNumber->setText(Q(s.StationId));
  UseECM->setChecked(s.UseEcm);
  DialPrefix->setText(Q(s.DialPrefix));
  DialSuffix->setText(Q(s.DialSuffix));
  DialAttempts->setText(QString::number(s.DialAttempts));
  RetryWait->setText(QString::number(s.RetryWait));
  RenegotiateBetween->setChecked(s.RenegotiateBetween);
  CheckBlindDial->setChecked(s.BlindDial);
  CheckIgnoreBusy->setChecked(s.IgnoreBusy);
  FaxClassReceive->SetItemIndex(s.FaxClassReceive);
  TransferRateReceive->setCurrentIndex(IndexFromBps(s.MaximumBpsReceive));
  ModemInitReceive->setText(Q(s.InitStringReceive));
  // Stored 1-based: ring 3 selects item 2.
  AnswerOnRing->SetItemIndex(s.AnswerOnRing - 1);
  ReceiveAtStartup->setChecked(s.ReceiveAtStartup);
  UseECMReceive->setChecked(s.UseEcmReceive);
  WaveFileEdit->setText(Q(s.WavFile));
  PrintFaxOnReceipt->setChecked(s.PrintOnReceipt);
  const int printer = PrintFaxOnReceiptPrinter->findText(Q(s.PrintOnReceiptPrinter));
  // A printer no longer listed falls back to item 0, the default entry.
  PrintFaxOnReceiptPrinter->setCurrentIndex(printer >= 0 ? printer : 0);
  DisableReceivingFaxesNotification->setChecked(s.DisableReceivingFaxesNotification);
  ImposeWaitBeforePrinting->setChecked(s.ImposeWaitBeforePrinting);
  UseAltHeaderFont->setChecked(s.UseAlternateHeaderFont);
}

// Writes the controls to Settings and saves. Returns false when an integer field is bad; by then
// the six text fields before the loop are already written and none after it.
bool TPreferences::CopyToSettings() {
  TSettings& s = Settings;
  s.WavFile = Str(WaveFileEdit->text());
  s.StationId = Str(FaxNumber->text());
  s.UserName = Str(Name->text());
  s.DialPrefix = Str(DialPrefix->text());
  s.DialSuffix = Str(DialSuffix->text());
  s.InitString = Str(ModemInit->text());
  // Each pair links an edit to its field in Settings. DialAttempts is checked first, so when only
  // RetryWait is bad, DialAttempts is already written; "12a" shows "'12a' is not a valid integer
  // value".
  for (auto [edit, field] : {std::pair{DialAttempts, &s.DialAttempts}, std::pair{RetryWait, &s.RetryWait}}) {
    int value = 0;
    if (!StrictToInt(Str(edit->text()), value)) {
      // The fields copied so far keep their new values in memory; nothing
      // is saved.
      ShowInformation(Q(NotAnIntegerMessage(Str(edit->text()))));
      return false;
    }
    *field = value;
  }
  // Group indexes are stored as they are, except the ring count below, which is 1-based.
  s.ComPort = ComPort->ItemIndex();
  s.FaxClass = FaxClass->ItemIndex();
  s.ReceiveAtStartup = ReceiveAtStartup->isChecked();
  s.AnswerOnRing = AnswerOnRing->ItemIndex() + 1;
  s.BlindDial = CheckBlindDial->isChecked();
  s.IgnoreBusy = CheckIgnoreBusy->isChecked();
  s.ToneOrPulse = ToneOrPulse->ItemIndex();
  s.MaximumBps = BpsFromIndex(TransferRate->currentIndex());
  s.ResetString = Str(ResetString->text());
  s.ResetAfterString = Str(ResetAfterString->text());
  s.RenegotiateBetween = RenegotiateBetween->isChecked();
  s.UseEcmReceive = UseECMReceive->isChecked();
  s.UseEcm = UseECM->isChecked();
  s.InitStringReceive = Str(ModemInitReceive->text());
  s.FaxClassReceive = FaxClassReceive->ItemIndex();
  s.MaximumBpsReceive = BpsFromIndex(TransferRateReceive->currentIndex());
  s.PrintOnReceipt = PrintFaxOnReceipt->isChecked();
  s.PrintOnReceiptPrinter = Str(PrintFaxOnReceiptPrinter->currentText());
  s.DisableReceivingFaxesNotification = DisableReceivingFaxesNotification->isChecked();
  s.ImposeWaitBeforePrinting = ImposeWaitBeforePrinting->isChecked();
  s.UseMotorolaSM56Fix = chkSM56->isChecked();
  // The serial layer is set from the stored value, matching the live change made when the box is
  // toggled.
  SetPollOnIdle(s.UseMotorolaSM56Fix);
  s.UseAlternateHeaderFont = UseAltHeaderFont->isChecked();
  // The device copy reaches Settings before the save, so it is stored with the rest.
  PortDevice->Apply();
  SaveSettings();
  return true;
}

// The stacked widget's index is the wizard's current page.
int TPreferences::Page() const { return Pages->currentIndex(); }

void TPreferences::ShowPage(int page) {
  // Out-of-range pages are ignored, such as -1 from Back on page 0.
  if (page < 0 || page >= kPreferencesPageCount) return;
  Pages->setCurrentIndex(page);
  // Keeps the list and the heading in step with the page shown.
  PageList->setCurrentIndex(page);
  HeadingLabel->setText(kPreferencesPageTitles[page]);
  // Run last, because the button states are read from the page just made current.
  SetButtons();
}

void TPreferences::SetButtons() {
  const TWizardButtons b = WizardButtons(Page(), firstTime_);
  BackButton->setEnabled(b.Back);
  NextButton->setEnabled(b.Next);
  FinishButton->setEnabled(b.Finish);
}

void TPreferences::BackClick() { ShowPage(Page() - 1); }
// Next on the last page asks for page 9, which ShowPage ignores.
void TPreferences::NextClick() { ShowPage(Page() + 1); }

void TPreferences::FinishClick() {
  // Answering no keeps the wizard open; yes ends it through accept.
  if (AskYesNo("Save changes?", "Save Preferences")) accept();
}

void TPreferences::HelpClick() {
  const int context = PreferencesHelpContext(Page());
  // Pages with context 0, such as Advanced, open no help.
  if (context != 0) OpenHelpContext(context);
}

void TPreferences::FindModemPortClick() {
  // The search's answer becomes the selected slot.
  ComPort->SetItemIndex(FindModemPort(FxComPort1, *PortDevice, ComPort->ItemIndex(), this));
}

void TPreferences::CheckFaxClassClick() {
  // The check uses the box's unsaved devices: they sit in Settings only for the call and the saved
  // list is put back afterwards, so cancelling the wizard leaves Settings as it was.
  const auto saved = Settings.PortDevices;
  Settings.PortDevices = PortDevice->Devices();
  QString name;
  // The item index is 0-based and the COM number 1-based: Com3 passes 3. The result is 0..2 or -1;
  // adding 1 skips auto detect, so Class 2 (1) becomes item 2, and the user is asked only when
  // that differs from the current item.
  const int result = RunCheckFaxClass(FxComPort1, *FxSendFax1, ComPort->ItemIndex() + 1, name, this);
  Settings.PortDevices = saved;
  // The recommendation goes to the receiving class only.
  if (result >= 0 && result + 1 != FaxClassReceive->ItemIndex() &&
      AskYesNo(Q(SetFaxClassQuestion(Str(name))), "Fax Class"))
    FaxClassReceive->SetItemIndex(result + 1);
}

void TPreferences::InitHelpClick(bool forSending) {
  QLineEdit* edit = forSending ? ModemInit : ModemInitReceive;
  // The helper answers the input on Cancel and an empty string for Leave it Blank, so the edit can
  // be set in every case.
  edit->setText(RunInitStringHelper(edit->text(), forSending, this));
}

// The three Same as SEND buttons copy the sending page's choice to the receiving one.
void TPreferences::SameAsSendClass() { FaxClassReceive->SetItemIndex(FaxClass->ItemIndex()); }
void TPreferences::SameAsSendRate() { TransferRateReceive->setCurrentIndex(TransferRate->currentIndex()); }
void TPreferences::SameAsSendInit() { ModemInitReceive->setText(ModemInit->text()); }

void TPreferences::ChooseWaveClick() {
  QString start = QString::fromStdString(ProgramFolder());
  // The dialog starts in the program folder unless the edit names an existing file.
  if (QFileInfo(WaveFileEdit->text()).isFile()) start = WaveFileEdit->text();
  const QString chosen = QFileDialog::getOpenFileName(this, "Open", start, "WAVE files (*.wav)");
  // A cancelled dialog returns an empty string, which has no ".WAV", so the edit is kept; the test
  // ignores case.
  if (chosen.toUpper().contains(".WAV")) WaveFileEdit->setText(chosen);
}

void TPreferences::PlayNowClick() { PlayWaveFile(WaveFileEdit->text()); }

bool ShowPreferences(QWidget* parent) {
  TPreferences form(parent);
  // The flag is cleared before the dialog shows, so a cancelled first run still clears it in
  // memory.
  form.SetFirstTime(Settings.SetupRequired);
  Settings.SetupRequired = false;
  // Filled after first-time mode is set; ShowPage(0) then sets the heading and buttons for the
  // filled dialog.
  form.FillFromSettings();
  form.ShowPage(0);
  CenterWindow(&form);
  // Anything but Ok returns false, with nothing copied.
  if (ShowModal(form) != kModalOk) return false;
  // An exception from copying or saving is shown and reported as false.
  try {
    return form.CopyToSettings();
  } catch (const std::exception& e) {
    ShowInformation(QString::fromStdString(e.what()));
    return false;
  }
}

}  // namespace orv
