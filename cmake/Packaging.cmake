# Debian packages of the pendant and the virtual controller (bash scripts/package).
#
# The pendant runs from /var/lib/qx90-pendant/wd with its forms, pictures and
# fonts beside it (../_uiFiles, ../image, ../Font), all under
# /var/lib/qx90-pendant. The working directory also keeps the operator's files
# (settings, memo, service card, history, teach files); the package ships only
# the program's own files there, so dpkg leaves the operator's files alone on
# upgrade and removal.
set(pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_build ${CMAKE_BINARY_DIR}/packaging)
set(pendant_var /var/lib/qx90-pendant)
set(maintainer "QX90 Pendant Team <pendant@qx90.example>")

function(pendant_link name target destination component)
  file(MAKE_DIRECTORY ${pkg_build}/links/${component})
  file(CREATE_LINK ${target} ${pkg_build}/links/${component}/${name} SYMBOLIC)
  install(FILES ${pkg_build}/links/${component}/${name} DESTINATION ${destination} COMPONENT ${component})
endfunction()

function(package_docs package component copyright)
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER ${maintainer})
  # The version has no Debian revision, so the packages are native ones.
  configure_file(${pkg_dir}/changelog.in ${pkg_build}/${package}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${pkg_build}/${package}/changelog)
  install(FILES ${pkg_build}/${package}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${component})
  install(FILES ${copyright} DESTINATION share/doc/${package} RENAME copyright COMPONENT ${component})
endfunction()

# --- Pendant ----------------------------------------------------------------
if(TARGET pendant)
  install(TARGETS pendant RUNTIME DESTINATION lib/qx90-pendant/bin COMPONENT pendant)
  install(DIRECTORY ${PENDANT_STAGE}/_uiFiles ${PENDANT_STAGE}/image DESTINATION ${pendant_var} COMPONENT pendant
          FILES_MATCHING PATTERN "*.ui" PATTERN "*.png" PATTERN "*.gif" PATTERN "*.ico" PATTERN "*.html")
  # The faces are Debian's Noto Sans under the pendant's family file names.
  foreach(weight Light Medium Bold)
    string(TOUPPER ${weight} upper)
    if(PENDANT_FONT_${upper}) # found by Font/, unless ONLY_DIRS left it out
      pendant_link(esamanru-${weight}.ttf ${PENDANT_FONT_${upper}} ${pendant_var}/Font pendant)
    endif()
  endforeach()

  # The controller-side set the pendant installs on its controller, in the
  # working directory's update folders (it makes the scripts executable on
  # the controller; here they are data).
  foreach(dir opt_qx90_tools usr_lib_python2.7_sitepackage)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/update/controller/${dir} DESTINATION ${pendant_var}/wd COMPONENT pendant
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  # Its library is for the controller's processor, which need not be the
  # pendant's: CONTROLLER_ARCH names it (a Debian architecture; empty: this
  # build machine's, where the virtual controller runs). The start-up checks
  # it against the controller before installing it there.
  if(TARGET qx90shm)
    set(CONTROLLER_ARCH "" CACHE STRING
        "Debian architecture of the controller the pendant package's libqx90shm.so is for; empty: the build machine's")
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_arch
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(pendant_arch ${build_arch})
    if(CMAKE_CROSSCOMPILING)
      execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
        OUTPUT_VARIABLE pendant_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(NOT CONTROLLER_ARCH OR CONTROLLER_ARCH STREQUAL build_arch)
      # The build machine's own strip: the toolchain's knows only the pendant's processor.
      find_program(BUILD_STRIP strip PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
      set(controller_lib ${PENDANT_SIM_SHM_LIBRARY})
      set(controller_lib_target ${PENDANT_SIM_SHM_TARGET})
      set(controller_strip ${BUILD_STRIP})
    elseif(CONTROLLER_ARCH STREQUAL pendant_arch)
      set(controller_lib $<TARGET_FILE:qx90shm>)
      set(controller_lib_target qx90shm)
      set(controller_strip ${CMAKE_STRIP})
    else()
      message(FATAL_ERROR "CONTROLLER_ARCH=${CONTROLLER_ARCH}: this build makes libqx90shm.so for "
                          "${build_arch} or ${pendant_arch} only")
    endif()
    set(packaged_lib ${pkg_build}/controller/libqx90shm.so)
    add_custom_command(OUTPUT ${packaged_lib}
      COMMAND ${CMAKE_COMMAND} -E copy ${controller_lib} ${packaged_lib}
      COMMAND ${controller_strip} --strip-unneeded ${packaged_lib}
      DEPENDS ${controller_lib} ${controller_lib_target})
    add_custom_target(controller_library ALL DEPENDS ${packaged_lib})
    install(FILES ${packaged_lib} DESTINATION ${pendant_var}/wd/opt_qx90_lib COMPONENT pendant)
    if(NOT controller_lib_target STREQUAL qx90shm)
      # Meant for another machine than the pendant: the controller.
      file(WRITE ${pkg_build}/lintian-overrides
           "qx90-pendant: binary-from-other-architecture [var/lib/qx90-pendant/wd/opt_qx90_lib/libqx90shm.so]\n")
      install(FILES ${pkg_build}/lintian-overrides DESTINATION share/lintian/overrides RENAME qx90-pendant
              COMPONENT pendant)
    endif()
  endif()

  # The template teach file and the folder of the controller's version copy.
  install(FILES ${PROJECT_SOURCE_DIR}/teach/org DESTINATION ${pendant_var}/wd COMPONENT pendant)
  file(MAKE_DIRECTORY ${pkg_build}/empty)
  install(DIRECTORY ${pkg_build}/empty/ DESTINATION ${pendant_var}/wd/home_pi_JX_exeFiles_dist COMPONENT pendant)

  install(FILES ${pkg_dir}/qx90-pendant.service DESTINATION /lib/systemd/system COMPONENT pendant)
  install(PROGRAMS ${pkg_dir}/kms-config DESTINATION lib/qx90-pendant COMPONENT pendant)
  # The pendant's devices for its account's groups, and the clock's bus device.
  install(FILES ${pkg_dir}/udev.rules DESTINATION /lib/udev/rules.d RENAME 60-qx90-pendant.rules
          COMPONENT pendant)
  install(FILES ${pkg_dir}/modules-load.conf DESTINATION lib/modules-load.d RENAME qx90-pendant.conf
          COMPONENT pendant)
  # The integrator's settings (passwords: the package's postinst gives the
  # file to qx90, owner-only) and the display's; both are conffiles.
  install(FILES ${pkg_dir}/pendant.conf DESTINATION /etc/qx90-pendant COMPONENT pendant
          PERMISSIONS OWNER_READ OWNER_WRITE)
  install(FILES ${pkg_dir}/kms.json DESTINATION /etc/qx90-pendant COMPONENT pendant
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${pkg_dir}/sudoers DESTINATION /etc/sudoers.d RENAME qx90-pendant COMPONENT pendant
          PERMISSIONS OWNER_READ GROUP_READ)
  # Updates install only when signed: the root-owned helper the sudoers rule
  # names, the public key of this build's signing key, the site's folder for
  # further keys and its setting.
  install(PROGRAMS ${pkg_dir}/install-update DESTINATION lib/qx90-pendant COMPONENT pendant)
  set(PENDANT_SIGNING_KEY "" CACHE FILEPATH
      "The vendor's secret signing key (exported); empty: a development key made once in the build folder")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sign-package key ${CMAKE_BINARY_DIR} ${PENDANT_SIGNING_KEY}
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/signing/qx90-pendant.gpg DESTINATION share/qx90-pendant/update-keys
          COMPONENT pendant)
  install(DIRECTORY ${pkg_build}/empty/ DESTINATION /etc/qx90-pendant/update-keys COMPONENT pendant)
  install(FILES ${pkg_dir}/update.conf DESTINATION /etc/qx90-pendant COMPONENT pendant)
  package_docs(qx90-pendant pendant ${pkg_dir}/copyright)
endif()

# --- Virtual controller -------------------------------------------------------
if(TARGET qx90-sim)
  install(TARGETS qx90-sim RUNTIME DESTINATION bin COMPONENT sim)
  install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION share/doc/qx90-sim COMPONENT sim)
  package_docs(qx90-sim sim ${pkg_dir}/copyright-sim)
endif()

# --- CPack --------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qx90)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${maintainer})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Relative destinations go under /usr; the unit, sudoers and pendant folder
# have absolute ones, hence DESTDIR staging.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL pendant sim)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  # The packages are for the target's architecture, and dpkg-shlibdeps must
  # look its libraries up there, not the build machine's.
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  file(WRITE ${pkg_build}/cpack-cross.cmake "set(ENV{DEB_HOST_ARCH} ${deb_arch})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${pkg_build}/cpack-cross.cmake)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PENDANT_PACKAGE_NAME qx90-pendant)
# libcurl and SDL2_mixer are opened on first use, so shlibdeps cannot see them;
# nor can it see what the panel needs: Mesa's drivers (eglfs draws through
# them, and without Recommends nothing else brings them), ping for the link watch and gpgv, which checks an update's signature.
set(CPACK_DEBIAN_PENDANT_PACKAGE_DEPENDS
    "fonts-noto-core, sudo, adduser, libcurl4, libsdl2-mixer-2.0-0, libgl1-mesa-dri, iputils-ping, gpgv")
set(CPACK_DEBIAN_PENDANT_PACKAGE_CONTROL_EXTRA
    ${pkg_dir}/postinst;${pkg_dir}/prerm;${pkg_dir}/postrm;${pkg_dir}/conffiles)
set(CPACK_COMPONENT_PENDANT_DESCRIPTION "QX90 robot teach pendant
The application of the QX90 teach pendant: jog, teach, I/O, clock and memo
pages for a 1280 x 800 touch unit, started full-screen at boot.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME qx90-sim)
# The FTP service of the virtual controller is a Python FTP server.
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "python3, python3-pyftpdlib")
set(CPACK_COMPONENT_SIM_DESCRIPTION "QX90 virtual robot controller
qx90-sim stands in for the QX90 robot controller: its command protocol,
secure shell and FTP, so that the teach pendant runs without a robot.")

include(CPack)
