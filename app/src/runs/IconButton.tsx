// A square button with an icon, named by its title.
import type { ReactNode } from "react";

export function IconButton({
  title,
  disabled,
  onClick,
  children,
}: {
  title: string;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className="grid h-8 w-8 place-items-center rounded border border-neutral-700 text-neutral-200 hover:bg-neutral-800 disabled:opacity-40"
    >
      {children}
    </button>
  );
}
