# Run by cpack after it installs the files to package in its staging folder, before it makes
# the package (CPACK_PRE_BUILD_SCRIPTS). The installation makes each folder with the mode that
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS asks for, but mkdir takes the builder's umask away
# from it: under umask 077 they would be rwx------ in the package. The files have their modes
# from install() already.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
