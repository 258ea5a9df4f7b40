object Form1: TForm1
  Left = 192
  Top = 114
  Width = 649
  Height = 438
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 48
    Top = 72
    Width = 98
    Height = 67
  end
  object Image2: TImage
    Left = 216
    Top = 24
    Width = 392
    Height = 335
  end
  object Button1: TButton
    Left = 16
    Top = 168
    Width = 75
    Height = 25
    Caption = '&Source'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Edit1: TEdit
    Left = 16
    Top = 200
    Width = 177
    Height = 21
    ReadOnly = True
    TabOrder = 1
  end
  object Button2: TButton
    Left = 16
    Top = 232
    Width = 75
    Height = 25
    Caption = '&Target'
    TabOrder = 2
    OnClick = Button2Click
  end
  object Edit2: TEdit
    Left = 16
    Top = 264
    Width = 177
    Height = 21
    ReadOnly = True
    TabOrder = 3
  end
  object Button3: TButton
    Left = 64
    Top = 304
    Width = 75
    Height = 25
    Caption = '&Convert'
    TabOrder = 4
    OnClick = Button3Click
  end
  object OpenDialog1: TOpenDialog
    Filter = 'Bitmap File (*.bmp)|*.bmp|Pictures (*.bmp *.png *.jpg *.jpeg *.gif *.webp)|*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.webp'
  end
  object SaveDialog1: TSaveDialog
  end
end
