// The message of a failed request, in red, where the control that made it is. Inline, it can stand
// inside a sentence beside a link-like button.
export function ErrorText({
  error,
  className = "text-sm",
  inline = false,
}: {
  error: string | null | undefined;
  className?: string;
  inline?: boolean;
}) {
  if (!error) return null;
  const Tag = inline ? "span" : "p";
  return <Tag className={`${className} text-red-400`}>{error}</Tag>;
}
