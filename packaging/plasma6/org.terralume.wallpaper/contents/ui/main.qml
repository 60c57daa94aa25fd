// main.qml - Terralume's wallpaper plugin for KDE Plasma 6 (its wallpaper
// API: a WallpaperItem, its `configuration`, Qt 6's unversioned imports).
// Written from Plasma 6's documentation and not run here (only Plasma 5.27
// runs on the machines that test Terralume); the Plasma 5 package beside
// it (packaging/plasma) is the one tried on a live plasmashell, and this
// one differs from it only in what Plasma 6 changed.
//
// One instance runs per screen, and on the lock screen. It shows the
// newest picture the Terralume wallpaper service drew for its screen,
// FOLDER/current-at-X-Y.png (X and Y the screen's place in Plasma's
// layout), which the service replaces by a rename at each update. The
// folder is watched, so an update shows at once; the new picture is loaded
// behind the one shown and faded in once ready. Where no picture is there
// (the service does not run), the wallpaper says so and gives the command
// that starts it.
import QtQuick
import QtQuick.Window
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform
import org.kde.plasma.plasmoid

WallpaperItem {
    id: root

    readonly property string folder: {
        const configured = root.configuration.Folder || "";
        if (configured !== "") return configured;
        const cache = Platform.StandardPaths.writableLocation(Platform.StandardPaths.GenericCacheLocation).toString();
        return cache.replace(/^file:\/\//, "") + "/terralume/wallpaper";
    }
    readonly property string fileName: "current-at-" + Screen.virtualX + "-" + Screen.virtualY + ".png"
    property string newest: ""
    function look() {
        newest = files.count > 0
            ? "file://" + folder + "/" + fileName + "?" + files.get(0, "fileModified").getTime() : "";
    }

    FolderListModel {
        id: files
        folder: "file://" + root.folder
        nameFilters: [root.fileName]
        showDirs: false
        showDotAndDotDot: false
        showHidden: false
        onCountChanged: root.look()
        onDataChanged: root.look()
        onRowsInserted: root.look()
        onModelReset: root.look()
        onStatusChanged: root.look()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    property int front: 0
    Image {
        id: first
        anchors.fill: parent
        fillMode: Image.Stretch
        cache: false
        asynchronous: true
        opacity: root.front === 0 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
        onStatusChanged: if (status === Image.Ready && root.front !== 0 && source == root.newest) root.front = 0
    }
    Image {
        id: second
        anchors.fill: parent
        fillMode: Image.Stretch
        cache: false
        asynchronous: true
        opacity: root.front === 1 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
        onStatusChanged: if (status === Image.Ready && root.front !== 1 && source == root.newest) root.front = 1
    }
    onNewestChanged: {
        if (newest === "") return;
        if (front === 0) second.source = newest;
        else first.source = newest;
    }

    Text {
        anchors.centerIn: parent
        visible: root.newest === ""
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        text: "The Terralume wallpaper service does not run.\nStart it with: terralume wallpaper --enable"
    }
}
