// config.qml - the plugin's page in Plasma's wallpaper settings: whether
// the Terralume wallpaper service has drawn this screen's picture, and the
// command that starts it where it has not.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform

ColumnLayout {
    id: page
    property string cfg_Folder

    readonly property string folder: {
        if (cfg_Folder !== "") return cfg_Folder;
        const cache = Platform.StandardPaths.writableLocation(Platform.StandardPaths.GenericCacheLocation).toString();
        return cache.replace(/^file:\/\//, "") + "/terralume/wallpaper";
    }
    FolderListModel {
        id: files
        folder: "file://" + page.folder
        nameFilters: ["current-at-*.png"]
        showDirs: false
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: files.count > 0
            ? "The Terralume wallpaper service draws the Earth for each screen (" + page.folder + ")."
            : "The Terralume wallpaper service does not run: nothing is in " + page.folder +
              ". Start it with: terralume wallpaper --enable"
    }
    Item { Layout.fillHeight: true }
}
