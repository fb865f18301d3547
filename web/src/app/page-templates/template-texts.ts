// The words the templates screen and the template editor share.
export const UNTITLED_TEMPLATE = 'Untitled template';

export const TEMPLATE_TEXT = {
  title: 'Templates',
  description: 'Reusable starting points for new pages in this workspace.',
  create: 'New template',
  empty: 'No templates yet. Create one or add a starter template below.',
  startersTitle: 'Starter templates',
  startersText: 'Built-in starting points. Use directly or add to your workspace to customize.',
  duplicated: 'Template duplicated',
  deleted: 'Template deleted',
  added: 'Added to workspace templates',
  deleteText: "This removes the template permanently. Pages already created from it won't be affected.",
  deleteButton: 'Delete template',
};

export const templateName = (name: string) => (name === '' ? UNTITLED_TEMPLATE : name);
export const deleteQuestion = (name: string) => 'Delete “' + templateName(name) + '”?';
