// The message of a failed request, in red, where the control that made it is.
export function ErrorText({
  error,
  className = "text-sm",
}: {
  error: string | null | undefined;
  className?: string;
}) {
  return error ? <p className={`${className} text-red-400`}>{error}</p> : null;
}
