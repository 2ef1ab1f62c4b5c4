/* Pictavia's skin: a calm, flat look. Qt style sheet syntax. */

/* Every background set here comes with its text colour, so the window reads
   the same under any colour scheme. */
QWidget#Form1 {
    background: #f4f6f8;
    color: #1d2b36;
}

QPushButton {
    background: #ffffff;
    color: #1d2b36;
    border: 1px solid #b9c3cc;
    border-radius: 4px;
    padding: 0 10px;
}
QPushButton:hover {
    background: #eaf5f7;
    border-color: #1f8a9c;
}
QPushButton:pressed {
    background: #d3ebf0;
}
QPushButton:focus {
    border: 2px solid #1f8a9c;
    padding: 0 9px;
}
QPushButton:disabled {
    color: #9aa6af;
    background: #eef1f3;
    border-color: #d6dce1;
}
QPushButton#PushButton2 {
    background: #1a7888;
    color: #ffffff;
    border-color: #14606d;
}
QPushButton#PushButton2:hover {
    background: #176f7e;
}
QPushButton#PushButton2:pressed {
    background: #14606d;
}
QPushButton#PushButton2:focus {
    border: 2px solid #0b3a43;
    text-decoration: underline;
}

QGroupBox {
    background: #ffffff;
    border: 1px solid #d3dbe2;
    border-radius: 5px;
    margin-top: 7px;
    color: #1d2b36;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 4px;
    background: transparent;
}
QGroupBox#Frame4 {
    background: #f7f9fa;
    margin-top: 0;
}
QGroupBox:disabled {
    color: #9aa6af;
}

QRadioButton {
    background: #ffffff;
    color: #1d2b36;
}
QRadioButton:disabled {
    color: #9aa6af;
}
QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #7f8e9b;
    border-radius: 7px;
    background: #ffffff;
}
QRadioButton::indicator:hover {
    border-color: #1f8a9c;
}
QRadioButton::indicator:checked {
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 #1f8a9c, stop: 0.5 #1f8a9c, stop: 0.6 #ffffff,
                                stop: 1 #ffffff);
}

QComboBox, QLineEdit {
    background: #ffffff;
    color: #1d2b36;
    border: 1px solid #b9c3cc;
    border-radius: 3px;
    padding: 0 6px;
    selection-background-color: #1f8a9c;
}
QComboBox:focus, QLineEdit:focus {
    border-color: #1f8a9c;
}
QLineEdit:disabled, QComboBox:disabled {
    background: #f0f2f4;
    color: #9aa6af;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 24px;
    border: none;
    border-left: 1px solid #d3dbe2;
}
QComboBox::down-arrow {
    image: url(:/pictavia/icons/combo-arrow.png);
    width: 10px;
    height: 6px;
}
QComboBox QAbstractItemView {
    background: #ffffff;
    color: #1d2b36;
    selection-background-color: #1f8a9c;
    selection-color: #ffffff;
}

QTreeView {
    background: #ffffff;
    color: #1d2b36;
    border: 1px solid #b9c3cc;
    border-radius: 3px;
    selection-background-color: #1f8a9c;
    selection-color: #ffffff;
}
QHeaderView::section {
    background: #eef2f5;
    color: #1d2b36;
    border: none;
    border-right: 1px solid #d3dbe2;
    border-bottom: 1px solid #d3dbe2;
    padding: 2px 6px;
}

QProgressBar {
    background: #ffffff;
    color: #1d2b36;
    border: 1px solid #b9c3cc;
    border-radius: 4px;
    text-align: center;
}
QProgressBar::chunk {
    background: #9fd3dc;
    border-radius: 3px;
}

/* The list's header beyond its column, its scroll bars and the corner where
   they meet keep the skin's light look, whatever the desktop's scheme. */
QHeaderView {
    background: #eef2f5;
}
QScrollBar:vertical {
    background: #f4f6f8;
    width: 14px;
    margin: 0;
    border: none;
    border-left: 1px solid #e1e6ea;
}
QScrollBar:horizontal {
    background: #f4f6f8;
    height: 14px;
    margin: 0;
    border: none;
    border-top: 1px solid #e1e6ea;
}
QScrollBar::handle {
    background: #b9c3cc;
    border-radius: 3px;
}
QScrollBar::handle:vertical {
    min-height: 24px;
    margin: 2px 3px;
}
QScrollBar::handle:horizontal {
    min-width: 24px;
    margin: 3px 2px;
}
QScrollBar::handle:hover {
    background: #8fa0ad;
}
QScrollBar::handle:pressed {
    background: #1f8a9c;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0;
    height: 0;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QAbstractScrollArea::corner {
    background: #f4f6f8;
    border: none;
}
