// The licence this version of Norvane is given under, shown from the About page.
export const PRODUCT_LICENSE_NAME = 'Norvane License';

export const PRODUCT_LICENSE_TEXT = `Norvane License

Copyright (c) 2026 the Norvane authors.

You may install and use this version of Norvane on any number of your own devices, for personal or work use,
and keep copies of it for backup. You may not sell it, rent it out, or pass it off as your own.

Your notes are yours. Norvane claims no rights in anything you write, store, import or export with it.

Norvane is provided "as is", without warranty of any kind. In no event shall the authors be liable for any
claim, damages or other liability arising from the use of this version of Norvane, including the loss of data.
Keep backups of what matters to you.

The packages Norvane includes keep their own licenses; see "Third-party notices".
`;
