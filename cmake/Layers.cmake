# The layers of Orvelle's libraries, lowest first. A library may link and
# include only libraries of a lower layer (and itself); configuring fails
# otherwise. Engine libraries (no Qt) sit below every window library.
# spelling_ui (the spell-check dialog) sits between ui_base, whose message
# boxes it uses, and the editors of compose_ui that open it.
#
#   engines:  base < {tables, faximage, spelling} < {faxmodem_port, faxmodem_emu}
#             < faxmodem_protocol < faxmodem_session < core < {compose, maintenance, setup, diagnostics}
#   windows:  {richtext, faximage_ui} < faximage_documents_ui (photos, PDF and
#             rich text read for the converter) < ui_base < {faxmodem_port_ui, compose_ui}
#             < maintenance_ui (uses compose_ui's modal hook and grid text),
#               faximage_windows (the view and print window; the modal hook)
#             < core_ui (the main window)
set(ORV_LAYERS
  base               0
  tables             1
  faximage           1
  spelling           1
  faxmodem_port      2
  faxmodem_emu       2
  faxmodem_protocol  3
  faxmodem_session   4
  core               5
  compose            6
  maintenance        6
  diagnostics        6
  setup              6
  richtext          10
  faximage_ui       10
  faximage_documents_ui 10.5
  ui_base           11
  spelling_ui       11.5
  faxmodem_port_ui  12
  compose_ui        12
  maintenance_ui    13
  setup_ui          13
  faximage_windows  13
  diagnostics_ui    13
  core_ui           14
)
