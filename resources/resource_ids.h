// resource_ids.h - identifiers shared by terralume.rc and the code.
#ifndef TERRALUME_RESOURCE_IDS_H
#define TERRALUME_RESOURCE_IDS_H

#define IDI_TERRALUME 100         /* the Earth icon of the window class and Explorer */
#define IDD_CONFIGURE 2003        /* the configuration dialog */
#define IDC_SHOW_MOON 101         /* its "Show moon" check box */
#define IDC_STYLE 102             /* its "Twilight and city lights" check box: Style */
#define IDC_SHOW_CITIES 103       /* its "Show cities and their local times" check box: ShowCities */
#define IDC_KEEP_WALLPAPER 110    /* its "Keep the desktop wallpaper up to date" check box */
#define IDC_CLOUDS 111            /* its "Live clouds (...)" check box: Clouds */

#define IDS_DESCRIPTION 1         /* "Terralume": the name in the list of screen savers */
#define IDS_WEEKDAY_SUNDAY 16     /* 16-22: Sunday to Saturday */
#define IDS_CLOCK_24 200          /* "%02d%s%02d%s%02d" */
#define IDS_CLOCK_12 201          /* "%d%s%02d%s%02d %s" */
#define IDS_DATE 203              /* "%s %ld%s%02d%s%02ld" */
#define IDS_SAVER_KEY 1007        /* "Screen Saver.Terralume" */

#endif
