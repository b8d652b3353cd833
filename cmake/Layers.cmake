# The layers of Orvelle's libraries, lowest first. A library may link and
# include only libraries of a lower layer (and itself); configuring fails
# otherwise. Engine libraries (no Qt) sit below every window library.
#
#   engines:  base < {tables, faximage, spelling} < {faxmodem_port, faxmodem_emu}
#             < faxmodem_protocol < faxmodem_session < core < {compose, maintenance, setup, diagnostics}
#   windows:  {richtext, faximage_ui}
#             < {faximage_documents_ui (photos, PDF and rich text read for the converter),
#                ui_base (placement, message boxes, modal windows, table grids)}
#             < {spelling_ui, faxmodem_port_ui, maintenance_ui, diagnostics_ui,
#                faximage_windows (the view and print window)}
#             < compose_ui (the editors open the spell check) < setup_ui (uses the send dialog)
#             < core_ui (the main window)
set(ORV_LAYERS
  base                   0
  tables                 1
  faximage               1
  spelling               1
  faxmodem_port          2
  faxmodem_emu           2
  faxmodem_protocol      3
  faxmodem_session       4
  core                   5
  compose                6
  maintenance            6
  diagnostics            6
  setup                  6
  richtext              10
  faximage_ui           10
  faximage_documents_ui 11
  ui_base               11
  spelling_ui           12
  faxmodem_port_ui      12
  maintenance_ui        12
  diagnostics_ui        12
  faximage_windows      12
  compose_ui            13
  setup_ui              14
  core_ui               15
)
