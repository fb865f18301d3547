// A small turning mark for a button whose action is running.
import { Loader2 } from 'lucide-react';

export function Spinner({ size = 14 }: { size?: number }) {
  return <Loader2 aria-hidden="true" size={size} className="animate-spin" />;
}
