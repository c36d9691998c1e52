#include "installer/wizpane/pane/StringTable.h"

#include <algorithm>
#include <map>
#include <utility>

namespace wizpane {
namespace {

// The English table, which holds every id.
const std::map<unsigned, std::wstring>& English() {
  static const std::map<unsigned, std::wstring> table = {
      {129, L"The speed of the connection with the device is now faster.\r\nUse Morvane Kelda to easily save data on the device to your computer."},
      {130, L"You can back up all the data on the device, including your personal data (contacts, schedules, memos, and messages), music, photos, and videos, to your computer.\r\nYou can use the backed up data to restore your device at the same time."},
      {131, L"Use Morvane Kelda to check for the latest firmware updates, and keep your device up to date to enhance its performance."},
      {132, L"It may take long to download and install .NET Framework 3.5 depending on your PC environment."},
      {133, L"It may take long to download and install Windows Media Format 11 depending on your PC environment."},
      {134, L"\u0629\u064A\u0628\u0631\u0639\u0644\u0627"},
      {135, L"\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438"},
      {136, L"\u010Ce\u0161tina"},
      {137, L"Dansk"},
      {138, L"Deutsch"},
      {139, L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
      {140, L"English(UK)"},
      {141, L"English(US)"},
      {142, L"Espa\u00F1ol"},
      {143, L"Espa\u00F1ol - America Latina"},
      {144, L"Suomen"},
      {145, L"Fran\u00E7ais(Canadienne)"},
      {146, L"Fran\u00E7ais"},
      {147, L"\u05E2\u05D1\u05E8\u05D9\u05EA"},
      {148, L"\u0939\u093F\u0928\u094D\u0926\u0940"},
      {149, L"Hrvatski"},
      {150, L"Magyar"},
      {151, L"Indonesia"},
      {152, L"Italiano"},
      {153, L"\u65E5\u672C\u8A9E"},
      {154, L"\uD55C\uAD6D\uC5B4"},
      {155, L"Bahasa Melayu"},
      {156, L"Norsk"},
      {157, L"Dutch"},
      {158, L"Polski"},
      {159, L"Portugu\u00EAs - Brasil"},
      {160, L"Portugu\u00EAs"},
      {161, L"Rom\u00E2n"},
      {162, L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
      {163, L"Slovensk\u00FD"},
      {164, L"Svenska"},
      {165, L"\u0E44\u0E17\u0E22"},
      {166, L"T\u00FCrk\u00E7e"},
      {167, L"\u0443\u043A\u0440\u0430\u0457\u043D\u0441\u044C\u043A\u0430"},
      {168, L"Ti\u1EBFng Vi\u1EC7t"},
      {169, L"\u4E2D\u6587(\u7B80\u4F53)"},
      {170, L"\u4E2D\u6587(\u9999\u6E2F\u7E41\u9AD4)"},
      {171, L"\u4E2D\u6587(\u53F0\u7063\u7E41\u9AD4)"},
      {172, L"Setup is not complete. Are you sure you want to exit setup?"},
      {173, L"Files in Use"},
      {174, L"The following applications are using files that need to be updated by this setup.  Close these applications and click Retry to continue."},
      {175, L"&Retry"},
      {176, L"&Ignore"},
      {177, L"&Exit"},
      {178, L"Installation Complete"},
      {179, L"Morvane Kelda has been installed on your computer."},
      {180, L"Create Shortcut on Desktop"},
      {181, L"Run Morvane Kelda"},
      {182, L"Finish"},
      {183, L"Installation completed."},
      {184, L"The InstallShield Wizard has successfully installed %P.  Before you can use the program, you must restart your computer."},
      {185, L"Yes, I want to restart my computer now."},
      {186, L"No, I will restart my computer later."},
      {187, L"License agreement and choose destination location"},
      {188, L"Please read the License Agreement.\nTo continue installation, you must agree to the License Agreement."},
      {189, L"Destination Folder"},
      {190, L"License agreement"},
      {191, L"&Change..."},
      {192, L"I &accept the terms of the license agreement"},
      {193, L"< &Back"},
      {194, L"&Next >"},
      {195, L"Cancel"},
      {196, L"Morvane Kelda Reinstall or Remove"},
      {197, L"%P Installation Management Program. You can edit current installation using this program. Please select one of the options below."},
      {198, L"Reinstall"},
      {199, L"Remove"},
      {200, L"Recover or reinstall damaged or missing files."},
      {201, L"Remove all installed features."},
      {202, L"To install the latest version of Morvane Kelda, you need to uninstall the previous version first. Do you want to uninstall the previous version and proceed with the installation?"},
      {203, L"Select the language for this installation from the choices below."},
      {204, L"Some files that need to be updated are currently in use."},
      {205, L"%P is configuring your new software installation."},
      {206, L"Searching for installed applications"},
      {207, L"Computing space requirements"},
      {208, L"Initializing ODBC directories"},
      {209, L"Searching for related applications"},
      {210, L"Validating install"},
      {211, L"Removing applications"},
      {212, L"Generating script operations for action:"},
      {213, L"Updating component registration"},
      {214, L"Unpublishing Qualified Components"},
      {215, L"Unpublishing assembly information"},
      {216, L"Unpublishing product features"},
      {217, L"Stopping services"},
      {218, L"Deleting services"},
      {219, L"Unregistering COM+ Applications and Components"},
      {220, L"Unregistering modules"},
      {221, L"Unregistering type libraries"},
      {222, L"Removing ODBC components"},
      {223, L"Unregistering fonts"},
      {224, L"Removing system registry values"},
      {225, L"Unregister class servers"},
      {226, L"Unregistering extension servers"},
      {227, L"Registering program identifiers"},
      {228, L"Unregistering MIME info"},
      {229, L"Removing INI file entries"},
      {230, L"Removing shortcuts"},
      {231, L"Updating environment strings"},
      {232, L"Removing duplicated files"},
      {233, L"Removing files"},
      {234, L"Removing folders"},
      {235, L"Creating folders"},
      {236, L"Moving files"},
      {237, L"Copying new files"},
      {238, L"Patching files"},
      {239, L"Creating duplicate files"},
      {240, L"Binding executables"},
      {241, L"Creating shortcuts"},
      {242, L"Registering class servers"},
      {243, L"Registering extension servers"},
      {244, L"Registering MIME info"},
      {245, L"Writing system registry values"},
      {246, L"Writing INI file values"},
      {247, L"Registering fonts"},
      {248, L"Installing ODBC components"},
      {249, L"Registering type libraries"},
      {250, L"Registering modules"},
      {251, L"Registering COM+ Applications and Components"},
      {252, L"Installing new services"},
      {253, L"Starting services"},
      {254, L"Registering user"},
      {255, L"Registering product"},
      {256, L"Publishing qualified components"},
      {257, L"Publishing assembly features"},
      {258, L"Publishing product features"},
      {259, L"Removing backup files"},
      {260, L"&Yes"},
      {261, L"The InstallShield Wizard is installing %P"},
      {262, L"The InstallShield Wizard is modifying %P"},
      {263, L"The InstallShield Wizard is repairing %P"},
      {264, L"The InstallShield Wizard is removing %P"},
      {265, L"Setup Status"},
      {266, L"InstallShield Wizard has finished uninstalling %p.\n"},
      {267, L"InstallShield Wizard has finished uninstalling %p.  To complete the uninstallation, you must restart your computer.\n"},
      {268, L"Uninstall Complete"},
      {269, L"You are not connected to the Internet. Installation cannot proceed. Please check the Internet connection and try again."},
      {270, L"Installation cannot proceed while the following applications are running. Please close the following applications and click the Retry button to continue the installation."},
      {271, L"A newer version of this program is already installed on this computer. To install this version you will need to uninstall the newer version first. Click OK to cancel."},
      {272, L"Lietuvi\u0173"},
      {273, L"Latvie\u0161u"},
      {274, L"Eesti"},
      {275, L"Do you want to completely remove the selected application and all of its features?"},
      {276, L"Do not close applications. (A reboot will be required.)"},
      {277, L"Disk space required for the installation exceeds available disk space."},
      {278, L"Evaluating launch conditions"},
      {279, L"Registering Security Module..."},
      {280, L"Publishing product information"},
      {281, L"Downloading .NET Framework 4.0\u2026"},
      {282, L"Installing .NET Framework 3.5..."},
      {283, L"Installing .NET Framework 4.0..."},
      {284, L"Installing Windows Imaging Component..."},
      {285, L"Installing HotFix..."},
      {286, L"Installing Windows Media Format 11..."},
      {287, L"Uninstall MORVANE USB Driver for Mobile Phones"},
      {288, L"No(&N)"},
      {289, L"Sloven\u0161\u010Dina"},
      {290, L"Windows XP SP3 or higher must be installed on your system to run Morvane Kelda properly.\nPlease use Windows Update to install Windows XP SP3 and then try installing Morvane Kelda again.\nYou will be automatically "},
      {291, L"Morvane Kelda cannot be installed while the mobile phone is connected.\nPlease disconnect the phone and press [Retry] to continue."},
      {292, L"Checking the device connection"},
      {293, L"The mobile phone is connected to your PC."},
      {294, L"MORVANE Mobile Device"},
      {295, L"Delete temporary save file"},
      {296, L"You need to install, or re-install, the Windows Media Feature Pack."},
      {297, L"Additional Installation"},
      {298, L"Select the items you want to install along with Morvane Kelda, and click Next."},
      {299, L"Unified Driver Installer"},
      {300, L"Additional installation is required unless your Morvane Kelda-supported model is running Android or Ostrel OS."},
      {301, L"Video Conversion Codec(VeltraCodec)"},
      {302, L"Additional installation is required to ensure smooth video playback and conversion."},
      {303, L"Morvane Kelda Air Message"},
      {304, L"You can now use additional Morvane Kelda Air features."},
      {305, L"You need to be connected to the Internet to perform additional installation."},
      {306, L"Downloading the additional installation module\u2026"},
      {307, L"Install"},
      {308, L"Complete"},
      {309, L"Lite Mode"},
      {310, L"Normal Mode"},
      {311, L"A quick launch mode that only supports transfers between devices"},
      {312, L"A mode that includes Manage Library and Store functions as well as Lite Mode functions"},
      {313, L"You need to be connected to the Internet to perform additional installation. Check the Internet connection and press the Retry button."},
      {314, L"Installing device drivers. This may take several minutes."},
      {315, L"Uninstalling device drivers. This may take several minutes."},
      {316, L"Skip"},
  };
  return table;
}

// The texts the other languages translate; an id they lack reads in English.
const std::map<std::pair<win::LANGID, unsigned>, std::wstring>& Translations() {
  static const std::map<std::pair<win::LANGID, unsigned>, std::wstring> table = {
      // Korean.
      {{kKorean, IDS_EXIT_QUESTION}, L"\uC124\uCE58\uAC00 \uC644\uB8CC\uB418\uC9C0 \uC54A\uC558\uC2B5\uB2C8\uB2E4. "
                                   L"\uC124\uCE58\uB97C \uC885\uB8CC\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?"},
      {{kKorean, IDS_RETRY}, L"\uB2E4\uC2DC \uC2DC\uB3C4(&R)"},
      {{kKorean, IDS_IGNORE}, L"\uBB34\uC2DC(&I)"},
      {{kKorean, IDS_EXIT}, L"\uC885\uB8CC(&E)"},
      {{kKorean, IDS_PHONE_CONNECTED_NOTICE},
       L"\uD734\uB300\uD3F0\uC774 \uC5F0\uACB0\uB41C \uC0C1\uD0DC\uC5D0\uC11C\uB294 Morvane Kelda\uB97C "
       L"\uC124\uCE58\uD560 \uC218 \uC5C6\uC2B5\uB2C8\uB2E4.\n\uD734\uB300\uD3F0\uC758 \uC5F0\uACB0\uC744 "
       L"\uD574\uC81C\uD55C \uD6C4 [\uB2E4\uC2DC \uC2DC\uB3C4]\uB97C \uB20C\uB7EC \uACC4\uC18D\uD558\uC2ED\uC2DC\uC624."},
      {{kKorean, IDS_CHECKING_DEVICE}, L"\uC7A5\uCE58 \uC5F0\uACB0 \uD655\uC778 \uC911"},
      {{kKorean, IDS_PHONE_CONNECTED}, L"\uD734\uB300\uD3F0\uC774 PC\uC5D0 \uC5F0\uACB0\uB418\uC5B4 \uC788\uC2B5\uB2C8\uB2E4."},
      {{kKorean, IDS_MOBILE_DEVICE}, L"MORVANE \uBAA8\uBC14\uC77C \uAE30\uAE30"},
      // German.
      {{1031, IDS_EXIT_QUESTION}, L"Das Setup ist nicht abgeschlossen. M\u00F6chten Sie das Setup wirklich beenden?"},
      {{1031, IDS_RETRY}, L"&Wiederholen"},
      {{1031, IDS_IGNORE}, L"&Ignorieren"},
      {{1031, IDS_EXIT}, L"&Beenden"},
      {{1031, IDS_PHONE_CONNECTED_NOTICE},
       L"Morvane Kelda kann nicht installiert werden, solange das Mobiltelefon verbunden ist.\nTrennen Sie das "
       L"Telefon und klicken Sie auf [Wiederholen], um fortzufahren."},
      {{1031, IDS_CHECKING_DEVICE}, L"Ger\u00E4teverbindung wird gepr\u00FCft"},
      {{1031, IDS_PHONE_CONNECTED}, L"Das Mobiltelefon ist mit Ihrem PC verbunden."},
      {{1031, IDS_MOBILE_DEVICE}, L"MORVANE Mobilger\u00E4t"},
  };
  return table;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

win::LANGID ThreadLanguage() { return win::GetUserDefaultUILanguage(); }

const std::vector<win::LANGID>& TableLanguages() {
  static const std::vector<win::LANGID> languages = {
      1025, 1026, 1028, 1029, 1030, 1031, 1032, 1033, 1035, 1036, 1037, 1038, 1040, 1041,
      1042, 1043, 1044, 1045, 1046, 1048, 1049, 1050, 1051, 1053, 1054, 1055, 1057, 1058,
      1060, 1061, 1062, 1063, 1066, 1081, 1086, 2052, 2057, 2058, 2070, 3076, 3082, 3084};
  return languages;
}

std::wstring LoadDialogString(win::LANGID language, unsigned id, const wchar_t* product) {
  if (language == 0) language = ThreadLanguage();
  std::wstring text;
  const auto& held = TableLanguages();
  if (std::find(held.begin(), held.end(), language) != held.end())
    if (auto it = Translations().find({language, id}); it != Translations().end()) text = it->second;
  if (text.empty())
    if (auto it = English().find(id); it != English().end()) text = it->second;
  ReplaceAll(text, L"%p", product);
  ReplaceAll(text, L"%P", product);
  return text;
}

}  // namespace wizpane
