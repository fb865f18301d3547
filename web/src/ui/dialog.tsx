// The kit's dialog: a modal with a title (shown or only for assistive technology), an optional description and an
// optional close button. Everything else is the caller's content; closing is the caller's `onOpenChange`.
import type { ComponentPropsWithoutRef, ReactNode } from 'react';
import * as DialogPrimitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';

export const Dialog = DialogPrimitive.Root;
export const DialogTrigger = DialogPrimitive.Trigger;
export const DialogClose = DialogPrimitive.Close;

export interface DialogContentProps extends Omit<ComponentPropsWithoutRef<typeof DialogPrimitive.Content>, 'title'> {
  title: ReactNode;
  /** The title is still announced, only not drawn (sheets whose content names itself). */
  titleHidden?: boolean;
  description?: ReactNode;
  descriptionHidden?: boolean;
  /** A "Close" button in the corner; a question that must be answered leaves it out. */
  closeButton?: boolean;
  /** "center" for questions, "top" for pickers whose list grows downwards, "right" for a sheet on narrow screens. */
  placement?: 'center' | 'top' | 'right';
  /** "full": almost the whole window, the whole of a narrow one. */
  size?: 'sm' | 'md' | 'full';
}

const SIZE = {
  sm: 'w-[min(92vw,420px)]',
  md: 'w-[min(92vw,460px)]',
  full: 'flex h-full w-full flex-col sm:h-[92vh] sm:w-[94vw]',
};

const PLACEMENT = {
  center: 'left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-xl',
  top: 'left-1/2 top-[15%] -translate-x-1/2 rounded-xl',
  right: 'inset-y-0 right-0 flex flex-col rounded-l-xl',
};

export function DialogContent({ title, titleHidden, description, descriptionHidden, closeButton = false, placement = 'center', size = 'sm', className = '', children, ...rest }: DialogContentProps) {
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="fixed inset-0 z-40 bg-black/40" />
      <DialogPrimitive.Content
        // Without a description Radix would point aria-describedby at nothing.
        {...(description === undefined ? { 'aria-describedby': undefined } : {})}
        className={`fixed z-50 bg-white p-5 shadow-xl outline-none dark:bg-neutral-900 ${SIZE[size]} ${PLACEMENT[placement]} ${className}`}
        {...rest}
      >
        <DialogPrimitive.Title className={titleHidden ? 'sr-only' : 'pr-6 text-base font-semibold'}>{title}</DialogPrimitive.Title>
        {description !== undefined && (
          <DialogPrimitive.Description className={descriptionHidden ? 'sr-only' : 'mt-1.5 text-sm opacity-70'}>{description}</DialogPrimitive.Description>
        )}
        {children}
        {closeButton && (
          <DialogPrimitive.Close aria-label="Close" className="absolute right-3 top-3 rounded p-1 opacity-70 hover:bg-black/10 hover:opacity-100 focus-visible:ring-2 focus-visible:ring-blue-500 dark:hover:bg-white/10">
            <X size={16} />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}
