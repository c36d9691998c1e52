// The library's built-in XML resources: the two templates of the XML settings document,
// stored as their files hold them (UTF-8, CR LF line ends, declaration included).
#include "corvex/res/XmlResources.h"

namespace corvex {
namespace {

constexpr char kMediaSettings[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<Setting>\r\n"
    "    <PCPluginCommon>\r\n"
    "        <DeleteCheck>FALSE</DeleteCheck>\r\n"
    "        <AddedFolder />\r\n"
    "        <PagefoldVisiblity>FALSE</PagefoldVisiblity>\r\n"
    "    </PCPluginCommon>\r\n"
    "    <PCPhotoPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </PCPhotoPlugin>\r\n"
    "    <PCMusicPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </PCMusicPlugin>\r\n"
    "    <PCVideoPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </PCVideoPlugin>\r\n"
    "    <PCPagefoldPlugin>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <AddedFolder />\r\n"
    "    </PCPagefoldPlugin>\r\n"
    "    <DEVPluginCommon>\r\n"
    "        <AddedFolder />\r\n"
    "    </DEVPluginCommon>\r\n"
    "    <DEVPhotoPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </DEVPhotoPlugin>\r\n"
    "    <DEVMusicPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </DEVMusicPlugin>\r\n"
    "    <DEVVideoPlugin>\r\n"
    "        <ViewType>1</ViewType>\r\n"
    "        <GroupBy>0</GroupBy>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <SortType>0</SortType>\r\n"
    "        <AddedFolder />\r\n"
    "    </DEVVideoPlugin>\r\n"
    "    <DEVPagefoldPlugin>\r\n"
    "        <SliderValue>50</SliderValue>\r\n"
    "        <AddedFolder />\r\n"
    "    </DEVPagefoldPlugin>\r\n"
    "    <DeviceMultimediaPlugin>\r\n"
    "        <DeleteCheck>FALSE</DeleteCheck>\r\n"
    "    </DeviceMultimediaPlugin>\r\n"
    "    <ContactPlugin>\r\n"
    "        <SupportFullSizePhoto>FALSE</SupportFullSizePhoto>\r\n"
    "        <SelectFullSize>FALSE</SelectFullSize>\r\n"
    "    </ContactPlugin>\r\n"
    "    <RestoreView>\r\n"
    "        <RecentlyOpenFolder />\r\n"
    "    </RestoreView>\r\n"
    "    <MusicPlayer>\r\n"
    "        <ShuffleType>1</ShuffleType>\r\n"
    "        <RepeatType>0</RepeatType>\r\n"
    "        <VolumeValue>50</VolumeValue>\r\n"
    "    </MusicPlayer>\r\n"
    "</Setting>\r\n";

constexpr char kBackupSettings[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<Setting>\r\n"
    "    <BnR>\r\n"
    "        <BackupSettingTable>-1</BackupSettingTable>\r\n"
    "        <BackupCheckSelectAll>false</BackupCheckSelectAll>\r\n"
    "        <FUSMustBackup_Async>false</FUSMustBackup_Async>\r\n"
    "        <FUSRestoreHideVer />\r\n"
    "    </BnR>\r\n"
    "</Setting>\r\n";

}  // namespace

std::string_view FindXmlResource(int id) {
  switch (id) {
    case kXmlMediaSettings:
      return kMediaSettings;
    case kXmlBackupSettings:
      return kBackupSettings;
    default:
      return {};
  }
}

}  // namespace corvex
