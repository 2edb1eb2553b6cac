package zel.libvelk.features;

import java.math.BigInteger;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The native bytes that open features hold, by estimate, counted against a budget, as {@code
 * java.nio.Bits} counts direct buffers: each feature reports its own size and knows nothing of the
 * count but this. The count only tells when it has gone past the limit; what is done then is the
 * caller's.
 *
 * <p>The limit is the budget, or higher while open features alone hold more than the budget: a
 * caller that could not get back under it raises the limit by half a budget, so that it is told
 * again only after that much more.
 */
final class NativeMemory {
    /** System property naming the budget in bytes, with an optional suffix k, m or g. */
    static final String BUDGET_PROPERTY = "zel.libvelk.features.maxNativeMemory";

    /** The largest budget: far enough below Long.MAX_VALUE that the count and its limit never overflow. */
    static final long MAX_BUDGET = Long.MAX_VALUE / 4;

    /** What is wrong with the budget property, read once; null when it names a budget or is unset. */
    private static final String BUDGET_ERROR;

    /** The budget; see {@link #BUDGET_PROPERTY}. The default while the property is bad. */
    static final long BUDGET;

    static {
        String value = System.getProperty(BUDGET_PROPERTY);
        long budget;
        String error = null;
        try {
            budget = budget(value);
        } catch (IllegalArgumentException e) {
            budget = budget(null);
            error = e.getMessage();
        }
        BUDGET = budget;
        BUDGET_ERROR = error;
    }

    private static final AtomicLong HELD = new AtomicLong();
    /** Past this the count tells its caller; the budget, or higher while open features exceed it. */
    private static volatile long limit = BUDGET;

    private NativeMemory() {}

    /**
     * Throws when the budget property is bad, with the same message every time, so that every
     * creation reports it rather than only the first.
     *
     * @throws IllegalArgumentException naming the property and its value
     */
    static void checkBudget() {
        if (BUDGET_ERROR != null) throw new IllegalArgumentException(BUDGET_ERROR);
    }

    /** The native bytes that open features hold, by estimate. */
    static long held() {
        return HELD.get();
    }

    /** Counts bytes as held; true when the count is now past the limit. */
    static boolean hold(long bytes) {
        return HELD.addAndGet(bytes) > limit;
    }

    /**
     * Counts bytes as given back. Once the count is within the budget again, the limit is the
     * budget again, however high open features had raised it.
     */
    static void release(long bytes) {
        long held = HELD.addAndGet(-bytes);
        if (held <= BUDGET && limit != BUDGET) limit = BUDGET;
        if (waiters > 0 && held <= limit) wakeWaiters();
    }

    /** Threads in {@link #awaitRelease(long)}. */
    private static volatile int waiters;

    /** Where threads wait for releases. */
    private static final Object RELEASES = new Object();

    /**
     * Waits until a release brings the count under the limit, {@link #wakeWaiters()} is called,
     * or nanos have passed; returns whether the wait was interrupted (the interrupt is taken).
     */
    static boolean awaitRelease(long nanos) {
        synchronized (RELEASES) {
            waiters++;
            try {
                // Checked again under the monitor, so that a release in between is not missed.
                if (!overLimit()) return false;
                TimeUnit.NANOSECONDS.timedWait(RELEASES, nanos);
                return false;
            } catch (InterruptedException e) {
                return true;
            } finally {
                waiters--;
            }
        }
    }

    /** Wakes every thread in {@link #awaitRelease(long)}. */
    static void wakeWaiters() {
        synchronized (RELEASES) {
            RELEASES.notifyAll();
        }
    }

    /** True while the count is past the limit. */
    static boolean overLimit() {
        return HELD.get() > limit;
    }

    /** True when the count is within the budget; then the limit is the budget again. */
    static boolean withinBudget() {
        if (HELD.get() > BUDGET) return false;
        limit = BUDGET;
        return true;
    }

    /**
     * Raises the limit to half a budget above what is held now: what is held belongs to features
     * that are open, or that the collector has not found yet.
     */
    static void raiseLimit() {
        limit = HELD.get() + BUDGET / 2;
    }

    /**
     * The budget that a property value names: bytes, or k, m or g of them; the maximum heap size
     * for null or blank.
     *
     * <p>A value larger than {@link #MAX_BUDGET}, {@code Long.MAX_VALUE} for one, is taken as that
     * largest budget.
     *
     * @throws IllegalArgumentException naming the property and the value, and whether it is no
     *     number or not positive
     */
    static long budget(String value) {
        if (value == null || value.isBlank()) return Math.min(Runtime.getRuntime().maxMemory(), MAX_BUDGET);
        String v = value.trim().toLowerCase(Locale.ROOT);
        int shift = switch (v.charAt(v.length() - 1)) {
            case 'k' -> 10;
            case 'm' -> 20;
            case 'g' -> 30;
            default -> 0;
        };
        String digits = shift == 0 ? v : v.substring(0, v.length() - 1);
        String problem;
        if (!digits.matches("[+-]?[0-9]+")) {
            problem = "not a number of bytes";
        } else {
            BigInteger bytes = new BigInteger(digits).shiftLeft(shift);
            if (bytes.signum() <= 0) {
                problem = "not positive";
            } else {
                // A value past what the count can hold (Long.MAX_VALUE, say) means no limit.
                return bytes.min(BigInteger.valueOf(MAX_BUDGET)).longValueExact();
            }
        }
        throw new IllegalArgumentException(BUDGET_PROPERTY + "=\"" + value + "\": " + problem
                + "; expected a positive number of bytes, with an optional suffix k, m or g");
    }
}
