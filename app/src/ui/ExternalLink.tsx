import type { ButtonHTMLAttributes, MouseEvent, ReactNode } from "react";
import { ErrorText } from "./ErrorText";
import { useOpener } from "./useOpener";

const middleButton = 1;

/** Where an opening's failure stands: right after the control, inside the same line of text. */
const OpenError = ({ error }: { error: string | null }) => (
  <ErrorText error={error} inline className="ml-2" />
);

/**
 * A link to a web address that only ever opens in the default browser: a click (with Ctrl or
 * Shift too) or the middle button hands the address to the shell's opener; the page itself never
 * navigates or opens a window. Without an address it is plain text.
 */
export function ExternalLink({
  address,
  className = "text-sky-400 underline",
  children,
}: {
  address: string | null;
  className?: string;
  children?: ReactNode;
}) {
  const { open, error } = useOpener();
  if (address === null) return <span>{children}</span>;
  const openIt = (event: MouseEvent) => {
    event.preventDefault();
    open(address);
  };
  return (
    <>
      <a
        href={address}
        className={className}
        onClick={openIt}
        onAuxClick={(event) => {
          if (event.button === middleButton) openIt(event);
        }}
      >
        {children}
      </a>
      <OpenError error={error} />
    </>
  );
}

type OpenButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type" | "onClick"> & {
  /** Nothing is opened without one. */
  address: string | undefined;
  /** What opens it; the default browser by default. */
  opener?: (address: string) => Promise<unknown>;
};

/** A button that opens an address, in the default browser unless `opener` says otherwise. */
export function OpenButton({ address, opener, children, ...button }: OpenButtonProps) {
  const { open, error } = useOpener(opener);
  return (
    <>
      <button type="button" {...button} onClick={() => address !== undefined && open(address)}>
        {children}
      </button>
      <OpenError error={error} />
    </>
  );
}
