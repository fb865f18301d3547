// The kit's single-line text field. `label` names it for assistive technology; a visible caption is the caller's.
import { forwardRef, type InputHTMLAttributes } from 'react';

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'aria-label'> {
  label: string;
}

export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput({ label, className = '', type = 'text', ...rest }, ref) {
  return (
    <input
      ref={ref}
      type={type}
      aria-label={label}
      className={`rounded-md border border-black/15 bg-transparent px-3 py-1.5 text-sm outline-none placeholder:opacity-60 focus-visible:border-blue-500 focus-visible:ring-1 focus-visible:ring-blue-500 disabled:cursor-not-allowed disabled:opacity-50 dark:border-white/20 ${className}`}
      {...rest}
    />
  );
});
