// The words the database screens show for stored names: property types, operators, status groups.
import type { PropertyType, StatusGroup } from '../layout';

export const TYPE_LABELS: Record<PropertyType, string> = {
  title: 'Title',
  text: 'Text',
  number: 'Number',
  select: 'Select',
  multi_select: 'Multi-select',
  status: 'Status',
  date: 'Date',
  checkbox: 'Checkbox',
  person: 'Person',
  url: 'URL',
  created_time: 'Created time',
  created_by: 'Created by',
  edited_time: 'Last edited time',
  edited_by: 'Last edited by',
  started_time: 'Started on',
  completed_time: 'Completed on',
  unique_id: 'Unique ID',
};

export const OPERATOR_LABELS: Record<string, string> = {
  contains: 'contains',
  not_contains: 'does not contain',
  is: 'is',
  is_not: 'is not',
  starts_with: 'starts with',
  ends_with: 'ends with',
  is_empty: 'is empty',
  is_not_empty: 'is not empty',
  eq: '=',
  neq: '≠',
  gt: '>',
  lt: '<',
  gte: '≥',
  lte: '≤',
  is_any_of: 'is any of',
  in_group: 'is in group',
  before: 'is before',
  after: 'is after',
  on_or_before: 'is on or before',
  on_or_after: 'is on or after',
  within: 'is within',
  checked: 'is checked',
  not_checked: 'is not checked',
};

export const STATUS_GROUP_LABELS: Record<StatusGroup, string> = {
  todo: 'To-do',
  in_progress: 'In progress',
  done: 'Complete',
};

/** A colour's name as menus show it: "Gray", "Blue". */
export const colorLabel = (color: string): string => color[0].toUpperCase() + color.slice(1);
