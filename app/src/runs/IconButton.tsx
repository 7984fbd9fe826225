// A square button with an icon, named by its title.
import type { ReactNode } from "react";

const squareButton =
  "grid h-8 w-8 place-items-center rounded border border-neutral-700 text-neutral-200 hover:bg-neutral-800 disabled:opacity-40";

export function IconButton({
  title,
  disabled,
  pressed,
  className = squareButton,
  onClick,
  children,
}: {
  title: string;
  disabled?: boolean;
  /** Makes it a toggle with this pressed state. */
  pressed?: boolean;
  className?: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
      className={className}
    >
      {children}
    </button>
  );
}
