# What a Linux desktop needs of an installed Vantrel: the desktop entry, the
# document types it opens and the application icon in every size.
set(_desktop "${CMAKE_SOURCE_DIR}/desktop")
install(FILES "${_desktop}/org.vantrel.Vantrel.desktop" DESTINATION share/applications)
install(FILES "${_desktop}/org.vantrel.Vantrel.xml" DESTINATION share/mime/packages)
install(FILES "${_desktop}/icons/org.vantrel.Vantrel.svg" DESTINATION share/icons/hicolor/scalable/apps)
# The PNGs are rendered from the SVG (rsvg-convert -w N -h N) and kept in
# the tree, so the build needs no SVG renderer.
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES "${_desktop}/icons/org.vantrel.Vantrel-${size}.png"
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME org.vantrel.Vantrel.png)
endforeach()
