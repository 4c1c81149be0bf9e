# Sources of src/app: the wiring, the presenter, the windows and start-up
list(APPEND CORE_SOURCES
  src/app/About.cpp
  src/app/CommandLine.cpp
  src/app/MainView.cpp
  src/app/MainPresenter.cpp
  src/app/MainModel.cpp
)
list(APPEND GUI_SOURCES
  src/app/Application.cpp
  src/app/WidgetModalUi.cpp
  src/app/MainWindow.cpp
)
