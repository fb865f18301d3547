// Cleaning pasted and imported HTML before it is read: elements that carry code, styles or embedded documents
// go, event handler attributes go, and link and image addresses keep only the allowed schemes.

import type { Element, ElementContent, Root, RootContent } from 'hast';
import { isDataImage, isWebUrl, schemeOf } from '../schema';

const DROPPED = new Set([
  'script',
  'style',
  'noscript',
  'template',
  'meta',
  'link',
  'head',
  'title',
  'svg',
  'iframe',
  'object',
  'embed',
  'button',
]);

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

export type Parent = Root | Element;

export function classesOf(element: Element): string[] {
  const value: unknown = element.properties?.className;
  if (Array.isArray(value)) return value.map(String);
  return typeof value === 'string' ? value.split(/\s+/).filter(Boolean) : [];
}

function allowedHref(href: string): boolean {
  const scheme = schemeOf(href);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

function allowedSrc(src: string): boolean {
  return isWebUrl(src) || isDataImage(src);
}

/** Cleans the element in place; returns false when the element is to be dropped. */
function cleanElement(element: Element): boolean {
  if (DROPPED.has(element.tagName)) return false;
  if (element.tagName === 'br' && classesOf(element).includes('Apple-interchange-newline')) return false;
  const properties = element.properties ?? {};
  for (const key of Object.keys(properties)) {
    if (/^on/i.test(key)) delete properties[key];
  }
  if (typeof properties.href === 'string' || Array.isArray(properties.href)) {
    if (!allowedHref(String(properties.href))) delete properties.href;
  }
  if (properties.src !== undefined && properties.src !== null) {
    if (!allowedSrc(String(properties.src))) {
      delete properties.src;
      if (element.tagName === 'img') return false;
    }
  }
  element.properties = properties;
  return true;
}

/** Cleans a parsed fragment in place. */
export function cleanHtml(tree: Root): Root {
  const visit = (parent: Parent): void => {
    const kept: (RootContent | ElementContent)[] = [];
    for (const child of parent.children) {
      if (child.type === 'element') {
        if (!cleanElement(child)) continue;
        visit(child);
      } else if (child.type === 'doctype' || child.type === 'comment') {
        continue;
      }
      kept.push(child);
    }
    parent.children = kept as never;
  };
  visit(tree);
  return tree;
}
