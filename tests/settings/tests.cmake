# Suites of src/settings
r7310_add_test(NAME tst_inifile SOURCES settings/tst_inifile.cpp)
r7310_add_test(NAME tst_settingsdialog SOURCES settings/tst_settingsdialog.cpp TIMEOUT 60)
r7310_add_test(NAME tst_devicesearch SOURCES settings/tst_devicesearch.cpp TIMEOUT 60)
r7310_add_test(NAME tst_formsettings SOURCES settings/tst_formsettings.cpp GUI TIMEOUT 60)
r7310_add_test(NAME tst_dialog_sim SOURCES settings/tst_dialog_sim.cpp GUI TIMEOUT 120)
