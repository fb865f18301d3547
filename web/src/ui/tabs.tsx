// The kit's tabs: a row of tab buttons (arrow keys move between them) and one panel per tab.
import type { ComponentPropsWithoutRef } from 'react';
import * as TabsPrimitive from '@radix-ui/react-tabs';

export const Tabs = TabsPrimitive.Root;

export function TabsList({ className = '', ...rest }: ComponentPropsWithoutRef<typeof TabsPrimitive.List>) {
  return <TabsPrimitive.List className={`flex gap-1 border-b border-black/10 dark:border-white/10 ${className}`} {...rest} />;
}

export function TabsTrigger({ className = '', ...rest }: ComponentPropsWithoutRef<typeof TabsPrimitive.Trigger>) {
  return (
    <TabsPrimitive.Trigger
      className={`-mb-px border-b-2 border-transparent px-3 py-1.5 text-sm opacity-70 outline-none hover:opacity-100 focus-visible:ring-2 focus-visible:ring-blue-500 disabled:cursor-not-allowed disabled:opacity-40 data-[state=active]:border-neutral-900 data-[state=active]:font-medium data-[state=active]:opacity-100 dark:data-[state=active]:border-neutral-100 ${className}`}
      {...rest}
    />
  );
}

export function TabsContent({ className = '', ...rest }: ComponentPropsWithoutRef<typeof TabsPrimitive.Content>) {
  return <TabsPrimitive.Content className={`pt-3 outline-none ${className}`} {...rest} />;
}
