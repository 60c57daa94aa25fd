# regenerate.cmake - run by the regenerate-resources target: fetches the
# sources (once), runs the generators into WORK, writes their figures to
# resources/FIGURES.txt, copies every output that differs into RESOURCES and
# reports what changed. Previews for a look at the results go to WORK/preview.
foreach(var FETCH SOURCES WORK RESOURCES MAKE_EARTH MAKE_MAPDATA MAKE_MOONICON MAKE_REALISTIC
            MAKE_CITIES ZONEINFO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "regenerate.cmake: ${var} is not set")
  endif()
endforeach()

function(run_step name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed (${result})")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

run_step(fetch-sources.sh bash ${FETCH} ${SOURCES})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/preview)

run_step(make_earth ${MAKE_EARTH} ${SOURCES}/earth-blue-marble.jpg ${WORK}/earth.bmp
         ${WORK}/terralume.ico --preview ${WORK}/preview)
set(earth_figures "${step_output}")
run_step(make_mapdata ${MAKE_MAPDATA} ${SOURCES} ${WORK}/mapdata.bin
         --preview ${WORK}/preview/mapdata.png)
set(mapdata_figures "${step_output}")
run_step(make_moonicon ${MAKE_MOONICON} ${WORK}/moonicon.bmp ${WORK}/moon.jpg
         --preview ${WORK}/preview/moonicon.png)
set(moonicon_figures "${step_output}")
run_step(make_realistic ${MAKE_REALISTIC} ${SOURCES}/earth-blue-marble.jpg
         ${SOURCES}/earth-night.jpg ${SOURCES}/land-50m.json ${WORK} --preview ${WORK}/preview)
set(realistic_figures "${step_output}")
# The cities and the carried zone rules, from the system's tz database
# (Debian's tzdata), which the distribution keeps current, and Natural
# Earth's populated places.
run_step(make_cities ${MAKE_CITIES} ${ZONEINFO} ${SOURCES} ${WORK}/city_table.inc ${WORK}/zone_rules.inc)
set(cities_figures "${step_output}")

file(WRITE ${WORK}/FIGURES.txt
  "Figures of the generated resources, written by the regenerate-resources target.\n"
  "Do not edit: regenerate instead.\n\n"
  "${mapdata_figures}\n${earth_figures}\n${moonicon_figures}\n${realistic_figures}\n${cities_figures}")

set(changed "")
foreach(name earth.bmp terralume.ico mapdata.bin moonicon.bmp moon.jpg
             day2048.jpg night2048.jpg day4096.jpg night4096.jpg water2048.jpg city_table.inc zone_rules.inc
             FIGURES.txt)
  file(SHA256 ${WORK}/${name} new_sum)
  set(old_sum "")
  if(EXISTS ${RESOURCES}/${name})
    file(SHA256 ${RESOURCES}/${name} old_sum)
  endif()
  if(NOT new_sum STREQUAL old_sum)
    file(COPY_FILE ${WORK}/${name} ${RESOURCES}/${name})
    list(APPEND changed ${name})
  endif()
endforeach()

message(STATUS "previews: ${WORK}/preview")
if(changed)
  string(REPLACE ";" ", " changed "${changed}")
  message(STATUS "resources changed: ${changed}")
else()
  message(STATUS "resources unchanged: the committed files match the sources")
endif()
