// main.qml - Terralume's wallpaper plugin for KDE Plasma 5 (the Plasma 5.27
// wallpaper API: a QML item the containment sizes to its screen, with
// `wallpaper.configuration`). One instance runs per screen, and on the lock
// screen. It shows the newest picture the Terralume wallpaper service drew
// for its screen, FOLDER/current-at-X-Y.png (X and Y the screen's place in
// Plasma's layout), which the service replaces by a rename at each update.
// The folder is watched, so an update shows at once; the new picture is
// loaded behind the one shown and faded in once it is ready: no flicker,
// no black frame between. Where no picture is there (the service does not
// run), the wallpaper says so and gives the command that starts it.
import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.labs.folderlistmodel 2.15
import Qt.labs.platform 1.1 as Platform

Rectangle {
    id: root
    color: "black"

    // The service's pictures: Folder, else the cache's (XDG_CACHE_HOME).
    readonly property string folder: {
        const configured = wallpaper.configuration.Folder || "";
        if (configured !== "") return configured;
        const cache = Platform.StandardPaths.writableLocation(Platform.StandardPaths.GenericCacheLocation).toString();
        return cache.replace(/^file:\/\//, "") + "/terralume/wallpaper";
    }
    readonly property string fileName: "current-at-" + Screen.virtualX + "-" + Screen.virtualY + ".png"
    // The picture's URL with its modification time: a new one at every
    // update, so it is read afresh, not from the image cache. The model's
    // rows are read again whenever it says they changed (a binding would
    // not see a row's data change).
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

    // Two images: the one shown, and the next one loading behind it.
    property int front: 0
    Image {
        id: first
        anchors.fill: parent
        fillMode: Image.Stretch
        cache: false
        asynchronous: true
        smooth: true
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
        smooth: true
        opacity: root.front === 1 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
        onStatusChanged: if (status === Image.Ready && root.front !== 1 && source == root.newest) root.front = 1
    }
    onNewestChanged: {
        if (newest === "") return;
        if (front === 0) second.source = newest;
        else first.source = newest;
    }
    Component.onCompleted: if (newest !== "") first.source = newest

    Text {
        anchors.centerIn: parent
        visible: root.newest === ""
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        text: "The Terralume wallpaper service does not run.\nStart it with: terralume wallpaper --enable"
    }
}
